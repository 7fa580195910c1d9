#pragma once
// Opening and probing inputs (engine/input/): the one way every part of the
// program opens a user's file for reading (av_input.h: local regular files
// only, bounded probing, stoppable), the owning handles of FFmpeg objects
// (av_ptr.h), FFmpeg's log and versions (ffmpeg_library.h), the probe that
// decides whether a file is usable audio (this header), and the guard that
// keeps decoded samples within what an encoder takes (sample_guard.h).
//
// The media probe: decides whether a file the user adds is usable audio.
// Runs synchronously on the caller's thread (the window's UI thread, or the
// command line); it must not run while a conversion worker uses the job.

#include <atomic>
#include <cstdint>

#include "engine/job/conversion_job.h"

namespace tonvale {

struct InterruptSource;  // av_input.h

// Opens job.probe_path and writes probe_start_time, media_duration and the
// four mislabel flags. Returns 0 when the file opened and holds no video
// stream other than a cover picture; -1 when opening failed or a video stream
// is present; -2 when reading the stream information failed; -12 when a
// decoder context could not be allocated; another negative FFmpeg code when a
// decoder could not be set up. Nothing it opens survives the call.
// When `cause` is given it receives why the file was refused: the step
// (open) and the real error code (the open or stream-information error,
// kErrorHoldsVideo, AVERROR_DECODER_NOT_FOUND when no stream can be decoded),
// or an empty cause when the file is accepted.
int probe(ConversionJob& job, const InterruptSource* interrupt = nullptr,
          FailureCause* cause = nullptr);

// The same, given up as soon as `stop` reads non-zero (the file is then
// refused with AVERROR_EXIT): for a caller without FFmpeg's types, whose
// probes a stop request must cut short.
int probe(ConversionJob& job, const std::atomic<std::uint8_t>& stop, FailureCause* cause = nullptr);

// The rule by which the window and the command line accept a probed file.
bool probe_accepted(int probe_result, const ConversionJob& job);

// Whether a probe's refusal means that FFmpeg could make nothing of the
// file's bytes (text, junk, a header it cannot parse), not that the file
// could not be reached (missing, not permitted) or holds something else
// (video). Such a file is reported as kNotReadableAudio.
bool unreadable_as_audio(const FailureCause& cause);
inline constexpr const char* kNotReadableAudio = "not an audio file FFmpeg can read";

}  // namespace tonvale
