#pragma once
// A packet copy of FLAC frames leaves the input's stream header (its total
// sample count and checksum) in the output. The FLAC muxer rewrites the
// header at the trailer from the last stream header a packet carried, so a
// clip hands it one with its own sample count and no checksum.

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tonvale {

// Sets the total sample count (36 bits) of the 34-byte stream header `info`
// and clears its checksum of the decoded audio, which no longer holds.
void set_flac_total_samples(std::uint8_t* info, std::int64_t total);

// For a FLAC stream `stream` of a "flac" muxer whose audio packets span
// [first_pts, end_pts) in the stream's time base: writes the packet that
// carries the clip's stream header. Call just before the trailer. Does
// nothing (returns 0) for any other stream or muxer; else returns what
// writing the packet returned. Block sizes above 0 replace the input's
// (and the frame sizes become unknown, 0): a clip whose edge frames were
// made anew.
int write_flac_clip_stream_info(AVFormatContext* ctx, int stream, std::int64_t first_pts,
                                std::int64_t end_pts, int min_block_size = 0,
                                int max_block_size = 0);

}  // namespace tonvale
