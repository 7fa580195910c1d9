/*
 * Makes a FLAC clip exact by passing inner frames on and re-encoding only what the clip holds of a
 * frame across an edge. take() sorts the frames: inner ones go straight to let_go(), the others
 * through cut_frame() and decode() into pending_, which encode_pending() turns into one new frame
 * for let_go(). let_go() numbers and queues frames for release(), while passed() only records
 * those the caller wrote itself. Both set origin_ and blocks_, from which the clip's zero and the
 * header's block sizes are taken, so frames must come in time order. finish() flushes what is
 * held, and release() must be drained after it.
 */
#include "engine/cut/flac_edges.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "engine/bitstream/flac_frame.h"

namespace tonvale {
namespace {

// FLAC's smallest block, but for a stream's last.
constexpr int kMinBlock = 16;
// The largest value the 16-bit block size fields of the stream header can hold, and so the limit
// for samples joined into one frame.
constexpr int kMaxBlock = 65535;
// Room for a frame header whose number grows (a sample number takes up to
// seven bytes, a frame number up to six).
constexpr int kNumberGrowth = 8;

int stream_bits(const AVCodecParameters* par) {
    return par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample;
}

}  // namespace

bool FlacEdges::applies(const AVCodecParameters* par, const AVOutputFormat* format) {
    return par && par->codec_id == AV_CODEC_ID_FLAC && par->sample_rate > 0 && format &&
           std::strcmp(format->name, "flac") == 0;
}

// The codec parameters are borrowed, so the stream must outlive this object. An end before the
// start is raised to it, which makes the clip empty: [500, 400) becomes [500, 500).
FlacEdges::FlacEdges(const AVStream* stream, std::int64_t first, std::int64_t end)
    : par_(stream->codecpar),
      time_base_(stream->time_base),
      sample_rate_(stream->codecpar->sample_rate),
      first_(first),
      end_(std::max(end, first)) {
    const int bits = stream_bits(par_);
    usable_ = bits == 16 || bits == 24;
}

FlacEdges::~FlacEdges() { av_channel_layout_uninit(&layout_); }

// The first frame let go decides the origin, and it can lie before first_: if a damaged frame at 0
// is kept whole for a clip that starts at 1000, the origin is 0. Before any frame, first_ stands
// in.
std::int64_t FlacEdges::origin() const {
    return av_rescale_q(origin_ >= 0 ? origin_ : first_, AVRational{1, sample_rate_}, time_base_);
}

// Blocks of 100, 4096, 4096 and 30 give 100, since the last is left out. A lone block of 10 gives
// 16. The clamp needs its upper bound to be no less than kMinBlock, which max_block_size()
// ensures.
int FlacEdges::min_block_size() const {
    if (blocks_.empty()) return 0;
    int lo = blocks_.size() > 1 ? *std::min_element(blocks_.begin(), blocks_.end() - 1)
                                : blocks_.front();
    return std::clamp(lo, kMinBlock, max_block_size());
}

int FlacEdges::max_block_size() const {
    if (blocks_.empty()) return 0;
    return std::max(*std::max_element(blocks_.begin(), blocks_.end()), kMinBlock);
}

ClipPacket FlacEdges::take(AVPacket* pkt) {
    if (ended_) return ClipPacket::End;
    const AVRational samples_tb{1, sample_rate_};
    if (pkt->pts == AV_NOPTS_VALUE) return ClipPacket::Drop;
    const std::int64_t at = av_rescale_q(pkt->pts, time_base_, samples_tb);
    std::int64_t samples = av_rescale_q(pkt->duration, time_base_, samples_tb);
    // A packet without a duration takes its length from its own frame header; if that cannot be
    // read either, it is dropped below.
    if (samples <= 0) {
        const auto h = read_flac_frame_header(pkt->data, static_cast<std::size_t>(pkt->size));
        samples = h ? h->block_size : 0;
    }
    if (at >= end_) {
        // Samples still held must reach the queue before End is returned, so that the caller finds
        // them in release().
        finish();
        return ClipPacket::End;
    }
    if (samples <= 0 || at + samples <= first_) return ClipPacket::Drop;
    const bool inside = at >= first_ && at + samples <= end_;
    // An inner frame must not overtake a short first piece. If the clip starts at 4090, the 6
    // samples kept of frame [0, 4096) wait, and the frame [4096, 8192) joins them in one block of
    // 4102.
    if (inside && pending_.empty()) {
        PacketPtr whole(av_packet_alloc());
        if (!whole) return ClipPacket::Keep;  // unchanged, as the packet rule would keep it
        av_packet_move_ref(whole.get(), pkt);
        let_go(std::move(whole), at, samples, true);
    } else {
        cut_frame(pkt, at, samples);
    }
    // The frame that reaches the end closes the clip at once, so the last piece is queued without
    // waiting for a packet beyond the end.
    if (at + samples >= end_) finish();
    return ClipPacket::Drop;
}

// The frame [at, at + samples) holds an edge (or follows a first piece too
// short to stand alone): what the clip holds of it joins the samples to
// encode.
int FlacEdges::cut_frame(AVPacket* pkt, std::int64_t at, std::int64_t samples) {
    if (!usable_) {
        keep_whole(pkt, at, samples,
                   "FFmpeg's FLAC encoder writes 16 and 24 bits only, so the FLAC clip keeps "
                   "whole frames at its edges");
        return 0;
    }
    // Checked before anything is decoded, so that samples of a damaged frame never mix with those
    // already waiting.
    if (!read_flac_frame(pkt->data, static_cast<std::size_t>(pkt->size))) {
        keep_whole(pkt, at, samples,
                   "a FLAC frame at an edge of the clip is damaged (its checksum does not "
                   "hold), so it is kept whole as it is");
        return 0;
    }
    // With 10 samples waiting, a frame of 65530 would make 65540, more than one block holds, so
    // the waiting piece goes out first.
    if (!pending_.empty() && pending_samples_ + samples > kMaxBlock) encode_pending();
    const std::int64_t from = std::max(at, first_);
    const std::int64_t to = std::min(at + samples, end_);
    // decode() appends only after its last check, so a failure leaves the waiting samples as they
    // were.
    if (decode(pkt, at, from, to) < 0) {
        keep_whole(pkt, at, samples,
                   "a FLAC frame at an edge of the clip does not decode, so it is kept whole as "
                   "it is");
        return 0;
    }
    // Kept until its samples are encoded: if that fails, it goes whole.
    Source source{PacketPtr(av_packet_alloc()), at, samples};
    if (!source.pkt) return AVERROR(ENOMEM);
    av_packet_move_ref(source.pkt.get(), pkt);
    sources_.push_back(std::move(source));
    // A first piece too short to stand alone waits for the next frame.
    if (to == end_ || pending_samples_ >= kMinBlock) encode_pending();
    return 0;
}

// Lets the frame go uncut, so the clip may reach past the asked edge. Waiting samples are encoded
// first to keep the order, and only the first reason is kept for notice().
void FlacEdges::keep_whole(AVPacket* pkt, std::int64_t at, std::int64_t samples, const char* why) {
    encode_pending();
    if (notice_.empty()) notice_ = why;
    PacketPtr whole(av_packet_alloc());
    if (!whole) return;
    av_packet_move_ref(whole.get(), pkt);
    let_go(std::move(whole), at, samples, true);
}

// Decodes the frame in `pkt`, which starts at sample `at`, and appends its
// samples [from, to) to those waiting to be encoded.
int FlacEdges::decode(const AVPacket* pkt, std::int64_t at, std::int64_t from, std::int64_t to) {
    // A new decoder for each frame is enough, as a FLAC frame needs nothing from those before it.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLAC);
    if (!codec) return AVERROR_DECODER_NOT_FOUND;
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec) return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(dec.get(), par_);
    if (ret < 0) return ret;
    // Makes a checksum mismatch an error instead of letting the decoder hand out doubtful samples.
    dec->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
    ret = avcodec_open2(dec.get(), codec, nullptr);
    if (ret < 0) return ret;
    ret = avcodec_send_packet(dec.get(), pkt);
    if (ret < 0) return ret;
    FramePtr frame(av_frame_alloc());
    if (!frame) return AVERROR(ENOMEM);
    ret = avcodec_receive_frame(dec.get(), frame.get());
    if (ret < 0) return ret;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    // Only interleaved formats pass, because the copy below reads a single plane. The frame must
    // also reach `to`, or the copy would run past its samples.
    if ((format != AV_SAMPLE_FMT_S16 && format != AV_SAMPLE_FMT_S32) ||
        frame->nb_samples < to - at || (sample_format_ >= 0 && format != sample_format_))
        return AVERROR_INVALIDDATA;
    // The first decoded frame fixes the format and layout. Later ones must match, because pending_
    // is one run of bytes that encode() reads with a single format.
    if (sample_format_ < 0) {
        sample_format_ = format;
        ret = av_channel_layout_copy(&layout_, &frame->ch_layout);
        if (ret < 0) return ret;
    } else if (av_channel_layout_compare(&layout_, &frame->ch_layout) != 0) {
        return AVERROR_INVALIDDATA;
    }
    const std::size_t unit =
        static_cast<std::size_t>(av_get_bytes_per_sample(format) * frame->ch_layout.nb_channels);
    if (pending_samples_ == 0) pending_at_ = from;
    // For 16-bit stereo a unit is 4 bytes, so a frame at 0 cut from sample 1000 is read from byte
    // 4000.
    const std::uint8_t* src = frame->extended_data[0] + static_cast<std::size_t>(from - at) * unit;
    pending_.insert(pending_.end(), src, src + static_cast<std::size_t>(to - from) * unit);
    pending_samples_ += to - from;
    return 0;
}

// Encodes the waiting samples as one frame and lets it go; when that fails,
// the frames they came from go whole.
void FlacEdges::encode_pending() {
    // finish() and keep_whole() call this whether or not anything waits.
    if (sources_.empty()) return;
    PacketPtr pkt;
    const int ret = encode(pkt);
    if (ret >= 0) {
        let_go(std::move(pkt), pending_at_, pending_samples_, true);
    } else {
        if (notice_.empty())
            notice_ =
                "FFmpeg's FLAC encoder refused the samples at an edge of the clip, so the "
                "frame there is kept whole";
        // Each source keeps its own position and full length, so the clip may then begin before
        // first_ or run past end_.
        for (Source& s : sources_) let_go(std::move(s.pkt), s.at, s.samples, true);
    }
    // Cleared after success and failure alike, so the same samples cannot go out twice.
    sources_.clear();
    pending_.clear();
    pending_samples_ = 0;
}

// The waiting samples as one frame, into `pkt`.
int FlacEdges::encode(PacketPtr& out) {
    const std::int64_t samples = pending_samples_;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    if (!codec) return AVERROR_ENCODER_NOT_FOUND;
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc) return AVERROR(ENOMEM);
    enc->sample_fmt = static_cast<AVSampleFormat>(sample_format_);
    enc->sample_rate = sample_rate_;
    enc->bits_per_raw_sample = stream_bits(par_);
    enc->time_base = AVRational{1, sample_rate_};
    // The encoder refuses a block size below 16, but it takes a shorter last frame: 10 samples are
    // sent as a frame of 10 with the size set to 16.
    enc->frame_size = static_cast<int>(std::max<std::int64_t>(samples, kMinBlock));
    int ret = av_channel_layout_copy(&enc->ch_layout, &layout_);
    if (ret < 0) return ret;
    ret = avcodec_open2(enc.get(), codec, nullptr);
    if (ret < 0) return ret;
    FramePtr frame(av_frame_alloc());
    if (!frame) return AVERROR(ENOMEM);
    frame->nb_samples = static_cast<int>(samples);
    frame->format = sample_format_;
    frame->sample_rate = sample_rate_;
    ret = av_channel_layout_copy(&frame->ch_layout, &layout_);
    if (ret < 0) return ret;
    ret = av_frame_get_buffer(frame.get(), 0);
    if (ret < 0) return ret;
    // The samples are interleaved, so the first plane takes them all; format, layout and count are
    // those pending_ was filled with, so the sizes agree.
    std::memcpy(frame->extended_data[0], pending_.data(), pending_.size());
    frame->pts = 0;
    ret = avcodec_send_frame(enc.get(), frame.get());
    if (ret < 0) return ret;
    // Signals the end of input, so the encoder need not wait for more before giving its packet.
    ret = avcodec_send_frame(enc.get(), nullptr);
    if (ret < 0) return ret;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return AVERROR(ENOMEM);
    ret = avcodec_receive_packet(enc.get(), pkt.get());
    if (ret < 0) return ret;
    // The encoder's stream header for the piece alone has no place here.
    av_packet_free_side_data(pkt.get());
    const auto h = read_flac_frame(pkt->data, static_cast<std::size_t>(pkt->size));
    // The whole piece must have come back as one valid frame. Otherwise the error makes
    // encode_pending() fall back on the source frames.
    if (!h || h->block_size != samples) return AVERROR_BUG;
    out = std::move(pkt);
    return 0;
}

// Queues a frame starting at sample `at`, stating its first sample counted
// from the clip's start.
void FlacEdges::let_go(PacketPtr pkt, std::int64_t at, std::int64_t samples, bool renumber) {
    // The first frame out becomes sample 0: with an origin of 1000, a frame at 5096 is numbered
    // 4096.
    if (origin_ < 0) origin_ = at;
    const int size = pkt->size;
    // The new number may take more bytes than the old one, so the packet grows first, while `size`
    // still tells the frame's real length. If there is no memory, the frame keeps its old number.
    if (renumber && av_packet_make_writable(pkt.get()) >= 0 &&
        av_grow_packet(pkt.get(), kNumberGrowth) >= 0) {
        const std::size_t renumbered = renumber_flac_frame(
            pkt->data, static_cast<std::size_t>(size), static_cast<std::size_t>(pkt->size),
            static_cast<std::uint64_t>(at - origin_), true);
        // A damaged frame keeps its bytes.
        av_shrink_packet(pkt.get(), renumbered ? static_cast<int>(renumbered) : size);
    }
    const AVRational samples_tb{1, sample_rate_};
    // Times stay on the input's time line; the move to 0 is left to the caller, by origin().
    pkt->pts = pkt->dts = av_rescale_q(at, samples_tb, time_base_);
    pkt->duration = av_rescale_q(samples, samples_tb, time_base_);
    blocks_.push_back(static_cast<int>(samples));
    out_.push_back(std::move(pkt));
}

// A missing duration gives false, since there is no packet here to read a length from; take() can
// then look into the frame header.
bool FlacEdges::passes_whole(std::int64_t pts, std::int64_t duration) const {
    if (ended_ || !sources_.empty() || pending_samples_ > 0 || pts == AV_NOPTS_VALUE) return false;
    const AVRational samples_tb{1, sample_rate_};
    const std::int64_t at = av_rescale_q(pts, time_base_, samples_tb);
    const std::int64_t samples = av_rescale_q(duration, time_base_, samples_tb);
    return samples > 0 && at >= first_ && at + samples <= end_;
}

// Does the bookkeeping let_go() does for queued frames, so the origin and block sizes also cover
// frames the caller wrote. It tests nothing itself: passes_whole() must have said yes for the same
// frame.
void FlacEdges::passed(std::int64_t pts, std::int64_t duration) {
    const AVRational samples_tb{1, sample_rate_};
    const std::int64_t at = av_rescale_q(pts, time_base_, samples_tb);
    const std::int64_t samples = av_rescale_q(duration, time_base_, samples_tb);
    if (origin_ < 0) origin_ = at;
    blocks_.push_back(static_cast<int>(samples));
    if (at + samples >= end_) finish();
}

bool FlacEdges::release(AVPacket* out) {
    if (out_.empty()) return false;
    // The move overwrites `out` without freeing it, so `out` must come in blank.
    av_packet_move_ref(out, out_.front().get());
    out_.pop_front();
    return true;
}

// Calling it again does no harm, as nothing waits by then. A first piece still under 16 samples
// goes out here as the clip's last frame.
void FlacEdges::finish() {
    ended_ = true;
    encode_pending();
}

}  // namespace tonvale
