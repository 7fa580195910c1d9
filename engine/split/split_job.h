#pragma once
// Splitting (engine/split/): the split job that writes the parts (this
// header), and where part lists come from: times and lengths
// (split_parts.h), cue sheets (cue_sheet.h, and the audio file a sheet names,
// cue_audio.h) and silences (silence_detect.h).
//
// Splitting one input into parts, each written to a file of its own.
//
// Copying (reencode false): one pass over the input. Every audio packet is
// read once and goes to the part it belongs to, by the copy cut's rule at
// each boundary: a packet that holds a part's first instant begins that
// part, so the packet across a boundary goes to the later part and
// consecutive parts share no packet and lose none. PCM packets across a
// boundary are split at the boundary's sample, FLAC frames are renumbered
// from 0 in every part, and every part's header states its own length.
// Ogg Opus, Ogg Vorbis and AAC in MP4 parts are exact instead
// (engine/cut/trimmed_edges.h): each begins with its pre-roll, the packets
// just read (which the part before holds too), and states its own trims;
// Vorbis and AAC parts meet on a packet's start (or end), where FFmpeg, which
// honours only one of their trims, decodes both parts exactly.
// Parts need not touch (packets in a gap are skipped), but must be in order
// and must not overlap.
//
// Re-encoding (reencode true): every part is a re-encoding cut of its own,
// through the conversion worker.
//
// Each part carries the input's tags with its own title, track number
// ("k/total") and, when the part has them, performer and further tags
// (SplitPart::tags). A part's file is named
// part_file_title(...) + extension in the output folder, made unique like
// every output: it is written under a hidden temporary name and renamed,
// never replacing, when complete (the next "(n)" name when another program
// took the name meanwhile).
//
// Threads: the caller fills the input fields and calls reset_parts(), then
// runs run_split() on a worker thread (or its own). While it runs, the
// caller only writes `stop_requested` and reads the atomics; the worker
// writes output_paths[k] before it publishes part_status[k] (release), so a
// reader that sees kStatusDone (acquire) may read the path.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/job/conversion_job.h"
#include "engine/job/encode_params.h"
#include "engine/job/failure_cause.h"
#include "engine/split/split_parts.h"

namespace tonvale {

struct SplitJob {
    // Input fields, set before the run.
    std::string input_path;     // UTF-8
    std::string input_title;    // names untitled parts
    std::string output_folder;  // UTF-8, "/" separated
    std::string extension;      // of every part, "." included
    std::vector<SplitPart> parts;
    bool reencode = false;
    EncodeParams params{128000, 44100, 2};  // re-encoding only (MP3)
    // Copying: the last part takes everything up to the input's real end,
    // which may lie past the length a probe reads (an MP3 without a frame
    // count whose frames cannot all be counted is timed from its bit rate;
    // a last frame may be cut short). The part lists made from times,
    // lengths, cue sheets and silences all end at the input's length.
    bool last_part_to_end = true;
    // Copying: only find the parts that no packet of the input falls in (see
    // empty_parts); nothing is written. Reads the input's packets when some
    // part is short enough for that to happen.
    bool find_empty_parts_only = false;

    // Shared while the worker runs.
    std::atomic<std::uint8_t> stop_requested{0};        // written by the caller
    std::atomic<int> current_part{-1};                  // written by the worker
    std::atomic<int> part_percent{0};                   // 0..100, of the current part
    std::atomic<int> overall_percent{0};                // 0..100, of the whole split
    std::vector<std::atomic<std::int8_t>> part_status;  // kStatusPending / Done / Failed
    std::vector<std::string> output_paths;              // see the ordering above

    // Written by the worker before it returns: the part that failed (-1:
    // none; the input's open failing counts as part 0) and why.
    int failed_part = -1;
    FailureCause failure;
    // Written by a copying split before it returns (unless it failed or was
    // stopped): the parts (0-based, in order) that no packet of the input
    // falls in by the rule above, being shorter than one packet (a frame of
    // the audio) there, or lying past the input's real end. They are not
    // written: each is marked failed, and `failure` is kErrorNoAudio for the
    // first (when nothing else failed).
    std::vector<int> empty_parts;
    // Why the parts have no cover although the input has a picture (see
    // ConversionJob::cover_left_out); the parts are written without it.
    CoverLeftOut cover_left_out = CoverLeftOut::No;
    // Written by the worker before it returns: where parts' edges keep whole
    // packets instead of the asked samples, and why ("part 3: ...").
    std::vector<std::string> notices;

    // Sizes part_status and output_paths to the parts (all pending). Caller's
    // thread, while no worker runs.
    void reset_parts();
    bool stop_is_requested() const { return stop_requested.load(std::memory_order_relaxed) != 0; }
};

// Runs the split on the calling thread. Returns 0 when every part is written
// or a stop ended it (finished parts stay, the unfinished one is removed),
// or kConversionFailed after a failure (failed_part and failure say where and
// why; the parts finished before it stay).
int run_split(SplitJob& job);

}  // namespace tonvale
