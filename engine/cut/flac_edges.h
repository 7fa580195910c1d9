#pragma once
// FLAC clips exact to the sample without re-encoding the clip.
//
// FLAC is lossless and each frame stands alone, so the frames inside the
// clip are copied as they are and only the frame across each edge changes:
// it is decoded, and the samples of it the clip holds are encoded anew by
// FFmpeg's FLAC encoder (same rate, depth and channels) as a frame of their
// own. The clip then decodes to exactly the input's samples. Every frame
// states its first sample, counted from the clip's start (variable block
// size numbering, the only one true for frames of different lengths), and
// the stream header the clip hands the muxer states the clip's sample count,
// block sizes that cover the new frames, no frame sizes and no checksum of
// the audio (computing one would mean decoding everything).
//
// A first piece shorter than 16 samples (FLAC's smallest block but the
// last) is encoded together with the frame after it.
//
// Where an edge cannot be exact the frame across it is copied whole (the
// packet rule) and notice() says why: a damaged frame (its checksum does
// not hold, so its samples cannot be trusted), or a bit depth FFmpeg's
// encoder does not write (it writes 16 and 24 bits).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/cut/copy_cut_packets.h"
#include "engine/input/av_ptr.h"

namespace tonvale {

class FlacEdges {
  public:
    // A clip of the samples [first, end) of `stream` (the output's FLAC
    // stream, times in its time base).
    FlacEdges(const AVStream* stream, std::int64_t first, std::int64_t end);
    ~FlacEdges();

    // Whether a stream's clips get exact edges: FLAC written by the FLAC
    // muxer.
    static bool applies(const AVCodecParameters* par, const AVOutputFormat* format);

    // As Mp3Edges: Drop (nothing now; see release()) or End.
    ClipPacket take(AVPacket* pkt);
    bool release(AVPacket* out);
    void finish();

    // Whether take() would let the frame at `pts` lasting `duration` go
    // whole, changed in nothing but its number: it lies inside the clip and
    // nothing is held before it. A caller may then write such frames itself
    // and tell passed() of each, in order, instead of handing them to take().
    bool passes_whole(std::int64_t pts, std::int64_t duration) const;
    void passed(std::int64_t pts, std::int64_t duration);

    // The time (stream time base) of the clip's first sample: it becomes 0.
    std::int64_t origin() const;
    // Block sizes for the stream header: the smallest of every frame but the
    // last, and the largest (both 16 at least); 0 before any frame.
    int min_block_size() const;
    int max_block_size() const;
    const std::string& notice() const { return notice_; }

  private:
    struct Source {
        PacketPtr pkt;
        std::int64_t at = 0;
        std::int64_t samples = 0;
    };

    int cut_frame(AVPacket* pkt, std::int64_t at, std::int64_t samples);
    int decode(const AVPacket* pkt, std::int64_t at, std::int64_t from, std::int64_t to);
    void encode_pending();
    int encode(PacketPtr& out);
    void let_go(PacketPtr pkt, std::int64_t at, std::int64_t samples, bool renumber);
    void keep_whole(AVPacket* pkt, std::int64_t at, std::int64_t samples, const char* why);

    const AVCodecParameters* par_;
    AVRational time_base_{1, 1};
    int sample_rate_ = 0;
    bool usable_ = true;  // 16 or 24 bits: the encoder writes it
    std::int64_t first_ = 0;
    std::int64_t end_ = 0;
    std::int64_t origin_ = -1;  // in samples; -1 before the first frame
    bool ended_ = false;
    std::string notice_;

    // Decoded samples waiting to be encoded (interleaved, the decoder's
    // sample format), starting at sample pending_at_.
    std::vector<std::uint8_t> pending_;
    std::int64_t pending_at_ = 0;
    std::int64_t pending_samples_ = 0;
    int sample_format_ = -1;  // AVSampleFormat of pending_
    AVChannelLayout layout_{};
    std::vector<Source> sources_;  // the frames pending_ comes from

    std::deque<PacketPtr> out_;
    std::vector<int> blocks_;  // of the frames let go, in order
};

}  // namespace tonvale
