#pragma once
// The one conversion job record: the only channel between the window (or the
// command line) and the conversion worker.
//
// Threads: the UI thread fills every input field before it starts the worker
// and then, while the worker runs, writes only `stop_requested`. The worker
// writes `progress_percent`, `current_input`, `input_status`, the current
// entries of `clip_start` and `clip_length`, `failure`, `cover_left_out` and
// `output_paths[0]` (see below). Its working state (FFmpeg handles, positions) is its own
// (conversion_state.h), never in this record, so the record carries no
// FFmpeg type.
// No lock guards the record: the fields shared while the worker runs are
// atomics written by one side only. Once the run has returned, read_result()
// (conversion_result.h) takes its outcome as a value for the caller.
//
// Ordering: the worker publishes an input's status with publish_status() and
// only then steps `current_input` with advance_input() (release); a reader that
// loads `current_input` with acquire sees the status of every input behind it.
// `failure[i]` is written before status 2 of input i is published, and
// `output_paths[0]` (the name the output finally took, which moves on to the
// next "(n)" name when another program took the planned one meanwhile)
// before the last status is published; read them after that status.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/failure_cause.h"
#include "engine/output/output_formats.h"
#include "engine/tags/cover_notice.h"

namespace tonvale {

inline constexpr int kMaxInputs = 999;

// Per-input result codes in `input_status`.
inline constexpr std::int8_t kStatusPending = -1;
inline constexpr std::int8_t kStatusDone = 1;
inline constexpr std::int8_t kStatusFailed = 2;

struct ConversionJob {
    // FFmpeg codec id of the output's encoder, set with `output_format` (the
    // worker finds the encoder by the table's name).
    int audio_encoder_id = 0;
    // What a re-encoding job writes: encoder, muxer and extension come from
    // this row of output_formats().
    OutputFormatId output_format = kDefaultOutputFormat;
    // The merge copies the inputs' packets unchanged; see engine/join/copy_join.h.
    bool join_without_reencoding = false;

    std::atomic<std::uint8_t> stop_requested{0};  // written by the UI thread
    std::uint8_t merge_mode = 0;
    std::uint8_t reencode = 0;

    std::vector<std::string> input_paths;   // UTF-8, input_count entries
    std::vector<std::string> output_paths;  // UTF-8, input_count entries; only [0] is written
    // The output carries the first input's tags and cover (engine/tags/tags.h);
    // the tags given here by TagOverrides' keys ("title", "artist", "track",
    // "album", ...) are set over them (a split's parts).
    std::vector<std::pair<std::string, std::string>> output_tags;
    // Why the output has no cover although the first input has a picture (a
    // picture that is no JPEG or PNG, or too large); the job goes on without
    // it. Written by the worker as it sets up the output, before it publishes
    // any status; read it once the run is over.
    CoverLeftOut cover_left_out = CoverLeftOut::No;

    // Per input, input_count entries each (reset_inputs sizes them):
    std::vector<std::atomic<std::int8_t>> input_status;
    std::vector<FailureCause> failure;  // why input i failed (status 2)
    std::vector<double> clip_start;     // seconds
    std::vector<double> clip_end;       // seconds
    std::vector<double> clip_length;    // seconds

    // A copy's notes on a job that succeeded, one sentence each: where its
    // edges keep whole packets instead of the asked samples, and why.
    // Written by the worker before the last status; read after it.
    std::vector<std::string> notices;

    int merge_total_seconds = 0;
    std::atomic<int> progress_percent{0};  // 0..100; -1 while a launch fills the job

    int audio_bit_rate = 0;     // bit/s
    int audio_sample_rate = 0;  // Hz
    int audio_channels = 0;

    std::atomic<int> current_input{-1};
    int display_total = 0;
    int input_count = 0;

    ConversionJob() = default;
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    // Sizes every per-input field for `count` inputs (empty paths, pending
    // statuses, no failures, zero times) and sets `input_count`. Refuses
    // (returns false, changes nothing) a count outside 1..kMaxInputs, the
    // most a merge takes. UI thread, while no worker runs.
    bool reset_inputs(int count);

    // Whether every per-input field holds `count` entries (reset_inputs
    // sized them): a job filled otherwise is refused by the worker.
    bool sized_for(int count) const {
        const auto n = static_cast<std::size_t>(count);
        return count >= 1 && input_paths.size() >= n && input_status.size() >= n &&
               failure.size() >= n && clip_start.size() >= n && clip_end.size() >= n &&
               clip_length.size() >= n && !output_paths.empty();
    }

    // Worker side.
    void publish_status(int index, std::int8_t status) {
        input_status[static_cast<std::size_t>(index)].store(status, std::memory_order_release);
    }
    void advance_input() { current_input.fetch_add(1, std::memory_order_release); }
    // At the start of a run: the first `count` inputs pending with no
    // failure, progress 0, the first input current.
    void begin_run(int count) {
        for (int i = 0; i < count; ++i) {
            failure[static_cast<std::size_t>(i)] = FailureCause{};
            publish_status(i, kStatusPending);
        }
        cover_left_out = CoverLeftOut::No;
        notices.clear();
        progress_percent.store(0, std::memory_order_relaxed);
        current_input.store(0, std::memory_order_release);
    }

    // Reader side.
    int read_current_input() const { return current_input.load(std::memory_order_acquire); }
    std::int8_t read_status(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= input_status.size())
            return kStatusPending;
        return input_status[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
    }
    bool stop_is_requested() const { return stop_requested.load(std::memory_order_relaxed) != 0; }
};

}  // namespace tonvale
