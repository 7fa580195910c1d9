#pragma once
// Opening a user's file for reading, the one way every part of the program
// does it: the probe, the conversion worker, the player and the waveform.
//
// Only the named local file is read. The protocol whitelist is "file", and
// every nested open a demuxer attempts (playlists, concat lists, HLS and the
// like, which could pull in other files or the network) is refused.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/av_ptr.h"

namespace tonvale {

// Lets a blocking FFmpeg call give up: when the stop flag reads non-zero or
// the deadline has passed, FFmpeg's interrupt callback says "abort". The
// object must outlive the context it was given to. Any thread may set the
// flag; FFmpeg polls it on the thread that runs the call.
struct InterruptSource {
    const std::atomic<std::uint8_t>* stop = nullptr;
    const std::atomic<bool>* stop_bool = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

    bool should_abort() const;
    static int callback(void* opaque);
};

// Opens `path_utf8` with FFmpeg's demuxer (no forced format). Returns 0 and
// fills `out`, or a negative FFmpeg error code. `interrupt` may be null.
int open_input_file(const std::string& path_utf8, InputFormatPtr& out,
                    const InterruptSource* interrupt = nullptr);

// Formats an FFmpeg error code as text (for showing, at the edge only).
std::string av_error_text(int code);

}  // namespace tonvale
