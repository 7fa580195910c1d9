#pragma once
// Reading the MPEG audio frames of a file straight from the disk, a large
// block at a time, for a join that copies whole files: the frame headers
// alone say where each frame ends, so no demuxer has to hand the frames over
// one packet at a time.
//
// A walk goes from a frame FFmpeg found (its first audio packet) to the end
// of the file and accepts only an unbroken run of frames of one shape,
// followed by nothing or by a tag a file may end with (ID3v1, APEv2). It
// stops at anything else and says why; the caller then leaves the file to
// FFmpeg's demuxer, which knows how to step over junk.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/join/join_compat.h"

namespace tonvale {

struct MpegFrameRun {
    enum class End {
        File,        // the frames run to the end of the file
        Trailer,     // to a tag at the end of the file
        Junk,        // to bytes that are no frame
        Truncated,   // the file ends inside a frame
        OtherShape,  // to a frame of another layer, rate or channel mode
        Failed,      // reading failed, or the receiver said stop
    };
    End end = End::File;
    std::int64_t end_offset = 0;  // end of the last whole frame of the run
    std::int64_t frames = 0;
    MpegFrameShape other;  // End::OtherShape: the frame's shape
    int error = 0;         // End::Failed: a negative error code, or what the receiver returned
    // The run is the whole audio of the file.
    bool whole() const { return end == End::File || end == End::Trailer; }
};

// Takes the frames of a walk: `frame` for each frame (its size and bit-rate
// index), then `block` for each block of whole frames just counted. A
// negative value from `block` ends the walk (End::Failed with that value).
struct MpegFrameReceiver {
    std::function<void(std::size_t bytes, int bit_rate_index)> frame;
    std::function<int(const std::uint8_t* data, std::size_t size)> block;
};

// Walks the frames of the open file `fd` from byte `start`, every frame of
// shape `shape`, up to `stop_at` (the end of the file when negative). With a
// receiver the frames are handed to it as they are read.
MpegFrameRun walk_mpeg_frames(int fd, std::int64_t start, const MpegFrameShape& shape,
                              const MpegFrameReceiver* receiver = nullptr,
                              std::int64_t stop_at = -1);

// The whole frame that ends just before byte `end` of the file `fd` (the
// frame before the first audio packet: an Info or Xing frame), read into
// `out`. False when there is none.
bool read_frame_before(int fd, std::int64_t end, std::vector<std::uint8_t>& out);

}  // namespace tonvale
