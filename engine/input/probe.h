#pragma once
// Opening and probing inputs (engine/input/): the one way every part of the
// program opens a user's file for reading (av_input.h: local regular files
// only, bounded probing, stoppable), the owning handles of FFmpeg objects
// (av_ptr.h), FFmpeg's log and versions (ffmpeg_library.h), the probe that
// decides whether a file is usable audio (this header), and the guard that
// keeps decoded samples within what an encoder takes (sample_guard.h).
//
// The media probe: decides whether a file the user adds (or an output about
// to be named) is usable audio, and says what it holds.
// Threads: any thread; it reads only the file named and returns a value,
// writing nothing shared, so the window, the command line and the workers
// call it side by side. Nothing it opens survives the call.

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/job/failure_cause.h"

namespace tonvale {

struct InterruptSource;  // av_input.h

// What a probe found. Plain value; every field is as described whatever the
// outcome (zero, false or empty where nothing was read).
struct ProbeResult {
    // 0 when the file opened and holds no video stream other than a cover
    // picture; -1 when opening failed or a video stream is present; -2 when
    // reading the stream information failed; -12 when a decoder context could
    // not be allocated; another negative FFmpeg code when a decoder could not
    // be set up.
    int code = -1;
    // Why the file is refused: the step (open) and the real error code (the
    // open or stream-information error, kErrorHoldsVideo,
    // AVERROR_DECODER_NOT_FOUND when no stream can be decoded, invalid data
    // when a reader found no frame, kErrorNoLength when the length is
    // unknown); empty when the file is accepted.
    FailureCause cause;

    std::int64_t start_time_us = 0;  // where the file's span starts
    std::int64_t duration_us = 0;    // its length as heard; 0 when unknown

    // A file named ".mp3" that really holds another codec.
    bool aac_in_mp3 = false;
    bool mp2_in_mp3 = false;
    bool pcm_in_mp3 = false;
    bool flac_in_mp3 = false;

    // The first audio stream FFmpeg described (0 when none or unknown).
    int sample_rate = 0;  // Hz
    int channels = 0;
    std::int64_t bit_rate = 0;  // bit/s of the stream, else of the file

    // The rule by which the window and the command line accept a probed file.
    bool accepted() const { return code >= 0 && start_time_us >= 0 && duration_us > 0; }
    // The extension of what a mislabelled ".mp3" really holds (".aac",
    // ".mp2", ".wav", ".flac"), or empty when the file is what its name says.
    std::string real_extension() const;
};

// Probes the file at `path` (UTF-8), given up with AVERROR_EXIT when
// `interrupt` asks.
ProbeResult probe(const std::string& path, const InterruptSource* interrupt = nullptr);

// The same, given up as soon as `stop` reads non-zero (the file is then
// refused with AVERROR_EXIT): for a caller without FFmpeg's types, whose
// probes a stop request must cut short.
ProbeResult probe(const std::string& path, const std::atomic<std::uint8_t>& stop);

// Whether a probe's refusal means that FFmpeg could make nothing of the
// file's bytes (text, junk, a header it cannot parse), not that the file
// could not be reached (missing, not permitted) or holds something else
// (video). Such a file is reported as kNotReadableAudio.
bool unreadable_as_audio(const FailureCause& cause);
inline constexpr const char* kNotReadableAudio = "not an audio file FFmpeg can read";

}  // namespace tonvale
