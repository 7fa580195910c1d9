#pragma once
// Cutting PCM audio to the sample.
//
// A PCM packet is a run of whole sample frames (one sample per channel,
// interleaved), so a copy cut can split a packet anywhere between two sample
// frames and stay exact: the clip begins at the start sample and ends at the
// end sample, not at the packet borders around them.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace tonvale {

// Bytes of one sample of one channel for an interleaved PCM codec whose
// packets may be split between any two sample frames; 0 for every other codec
// (compressed ones, planar PCM, PCM with block headers).
int pcm_sample_bytes(AVCodecID codec);

// What to keep of a packet of `samples` sample frames starting at sample
// `first`, for a clip of the samples [clip_first, clip_end).
struct PcmKeep {
    std::int64_t skip = 0;  // sample frames dropped at the packet's start
    std::int64_t keep = 0;  // sample frames kept after them (0: drop the packet)
    bool past_end = false;  // the packet starts at or after the clip's end
};
PcmKeep pcm_keep(std::int64_t first, std::int64_t samples, std::int64_t clip_first,
                 std::int64_t clip_end);

}  // namespace tonvale
