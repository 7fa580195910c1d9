#pragma once
// The conversion job (engine/job/): the record the window or the command line
// fills and shares with the worker (conversion_job.h), the worker's own state
// (conversion_state.h), the worker that runs a copy cut, a re-encoding cut or a
// merge (this header), what a re-encoding writes (encode_params.h), why a job
// failed (failure_cause.h), and the checks and set-up of a launch that need no
// window (launch_checks.h).
//
// The conversion worker: writes the output of a filled ConversionJob.
//
// Three jobs, told apart by the job's flags:
//   reencode 0, merge_mode 0: copy cut. The clip's compressed packets are
//     copied unchanged into a container chosen by the output's extension,
//     from the last seek point at or before clip_start[0] up to and including
//     the first packet at or after clip_length[0] of output time; output
//     times start at 0.
//   reencode 1, merge_mode 0: re-encoding cut. The clip is decoded,
//     resampled when needed and encoded with audio_encoder_id at
//     audio_bit_rate / audio_sample_rate / audio_channels; it ends at
//     clip_length[0] of output to the sample.
//   reencode 1, merge_mode 1: merge. Every input is decoded, its row's
//     stretch [clip_start, clip_end) kept to the sample (a row with no start
//     of its own and an end not after its start, or within a millisecond of
//     the file's length, is the whole file), and all are encoded, one after
//     the other and without gaps, by one encoder into the one output
//     output_paths[0]. A row whose start lies at or past its file's end
//     fails.
//   merge_mode 1 with join_without_reencoding: the inputs' packets are
//     copied, one input after the other, into one file of their container
//     (copy_join.h); inputs that cannot be joined so end the run as a failure
//     of the row that differs.
//
// The caller fills the job (see launch_checks.h) and sets stop_requested 0,
// progress_percent 0 and current_input -1 before the start. While the worker
// runs it writes progress_percent, current_input, input_status (published
// before current_input moves on), the current clip_start (plus the
// container's start time) and clip_length (merge: the merge's total); its
// working state is its own (conversion_state.h). It reads stop_requested at
// the start of every input and before every packet.
//
// Outcomes: every input processed, or a stop seen at the start of an input:
// the run returns 0 and current_input equals the number of inputs reached.
// A failure that ends the run at once leaves status 2 at current_input, its
// cause (step and error code) in job.failure[current_input], and returns
// kConversionFailed. The output is written under a hidden temporary name and
// renamed, never replacing anything, to output_paths[0] only once complete
// (see output_file.h); when another program took that name meanwhile it
// takes the next "(n)" name and writes it back to output_paths[0]. A run
// that fails, and a merge stopped before it finished, remove their unfinished
// output. A stopped cut finishes and keeps its shorter, valid file.
//
// Failures: a damaged input packet the decoder refuses is dropped; any other
// read, decode, encode or write error ends the run with its cause, never a
// quietly shorter file. A copy cut whose output container refuses the
// input's streams fails with failure.format_refused set: only then may the
// caller retry the clip in another format.

#include <cstdint>
#include <functional>

#include "engine/job/conversion_job.h"

namespace tonvale {

struct ConversionState;

// What run_conversion() returns for a failed run. Not an FFmpeg code: the
// real code is in the job's `failure` record.
inline constexpr int kConversionFailed = -1;

// Optional observers of a run, called on the worker thread (tests and
// diagnostics). Any of them may be empty.
struct ConversionHooks {
    // After an input is set up: whether a resampler was created for it, and
    // the seek target in microseconds (-1 when the input is not sought).
    std::function<void(int input, bool resampler_created, std::int64_t seek_target_us)> input_ready;
    // After every packet read from the input, before it is handled.
    std::function<void(int input)> packet_read;
    // When the run gives up on an input (or a copy cut cannot set up its
    // output streams): failure_sentence() of its cause, and the cause's error
    // code (see failure_cause.h). Called before the input's status 2 is
    // published.
    std::function<void(int input, const char* what, int code)> failed;
};

// Runs the job on the calling thread and returns its exit code.
int run_conversion(ConversionJob& job, const ConversionHooks* hooks = nullptr);

// The same with the worker's state in `state` (reset by the run), which the
// caller may read once the run has returned.
int run_conversion(ConversionJob& job, ConversionState& state,
                   const ConversionHooks* hooks = nullptr);

}  // namespace tonvale
