#pragma once
// The copy cut's packet rules (engine/cut/): what a cut that copies packets
// changes in them on their way out (this header), PCM cut to the sample
// (pcm_trim.h), the FLAC stream header a clip hands to the muxer
// (flac_stream_info.h), and exact edges for the containers that trim them:
// Ogg Opus and Vorbis, AAC in MP4 (trimmed_edges.h, ogg_edges.h,
// mp4_edges.h). The worker (engine/job/) drives the cut itself.
//
// What a copy cut changes in the packets of its audio stream on their way to
// the output, so that the clip starts at time 0 and, for PCM, holds exactly
// the samples asked for:
// - FLAC frames are renumbered from 0 (readers take times from the numbers);
// - PCM packets are split at the clip's first and last sample;
// - an Opus stream's first packet lies its start padding before 0, as in a
//   file encoded from scratch, so that the samples the reader skips end at 0
//   (in containers other than Ogg, whose clips trimmed_edges.h makes).
// Every other packet passes unchanged (the clip keeps whole packets).

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/bitstream/flac_frame.h"

namespace tonvale {

enum class ClipPacket {
    Keep,  // write the packet (possibly changed)
    Drop,  // nothing of it belongs to the clip
    End,   // it starts at or after the clip's end: the clip is complete
};

class CopyCutPackets {
  public:
    // `out`: the output's audio stream (null when there is none); the clip
    // runs from `start_s` for `length_s` seconds of the input's time line.
    CopyCutPackets(const AVStream* out, const AVOutputFormat* format, double start_s,
                   double length_s);

    // `pkt` belongs to the audio stream; its times are in the output
    // stream's time base, not yet moved to start at 0.
    ClipPacket apply(AVPacket* pkt);

    // How far before 0 the clip's first audio packet is placed (output
    // stream's time base): added to the offset taken from that packet.
    std::int64_t lead_in() const { return lead_in_; }

  private:
    ClipPacket split_pcm(AVPacket* pkt);

    AVCodecID codec_ = AV_CODEC_ID_NONE;
    AVRational time_base_{1, 1};
    int sample_rate_ = 0;
    int frame_bytes_ = 0;  // PCM: bytes of one sample of every channel
    std::int64_t clip_first_ = 0;
    std::int64_t clip_end_ = 0;
    std::int64_t lead_in_ = 0;
    FlacRenumbering flac_;
};

}  // namespace tonvale
