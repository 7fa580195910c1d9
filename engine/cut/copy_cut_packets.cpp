/*
 * Sends each audio packet of a copy cut down one path: an MP3 or FLAC edge object, plain FLAC
 * renumbering, the PCM split, or straight through. The constructor chooses whether an edge object
 * exists, from the codec, the muxer and the edges asked for, and later calls go to that object or
 * fall back on a default. What an edge object holds comes back through release(), so it is drained
 * after apply() and once more after finish(). finish_stream() and finish_file() come last and put
 * into the headers what the packets cannot say.
 */
#include "engine/cut/copy_cut_packets.h"

#include <cmath>

#include "engine/cut/flac_edges.h"
#include "engine/cut/flac_stream_info.h"
#include "engine/cut/mp3_edges.h"
#include "engine/cut/pcm_trim.h"

namespace tonvale {

// Defined here, where the headers of Mp3Edges and FlacEdges are included: the class header only
// declares them, and unique_ptr needs the full type to delete its object.
CopyCutPackets::~CopyCutPackets() = default;
CopyCutPackets::CopyCutPackets(CopyCutPackets&&) noexcept = default;
CopyCutPackets& CopyCutPackets::operator=(CopyCutPackets&&) noexcept = default;

bool CopyCutPackets::has_exact_edges(const AVCodecParameters* par, const AVOutputFormat* format) {
    return Mp3Edges::applies(par, format) || FlacEdges::applies(par, format);
}

double CopyCutPackets::lead_in_seconds(const AVCodecParameters* par, const AVOutputFormat* format) {
    if (!Mp3Edges::applies(par, format)) return 0.0;
    const std::int64_t samples = Mp3Edges::lead_in_samples(par);
    // The cast keeps the fraction: 4410 samples at 44100 Hz give 0.1 s, where integer division
    // would give 0.
    return samples > 0 ? static_cast<double>(samples) / par->sample_rate : 0.0;
}

CopyCutPackets::CopyCutPackets(const AVStream* out, const AVOutputFormat* format, double start_s,
                               double length_s, ClipEdges edges) {
    // Without a stream the defaults stay, so apply() keeps every packet and clip_zero() adds no
    // lead-in.
    if (!out) return;
    const AVCodecParameters* par = out->codecpar;
    codec_ = par->codec_id;
    time_base_ = out->time_base;
    sample_rate_ = par->sample_rate;
    if (sample_rate_ <= 0) return;
    frame_bytes_ = pcm_sample_bytes(codec_) * par->ch_layout.nb_channels;
    clip_first_ = std::llround(start_s * sample_rate_);
    // The length is rounded apart from the start, so the sample count does not depend on where the
    // clip begins: 0.5 s at 44100 Hz is 22050 samples anywhere.
    clip_end_ = clip_first_ + std::llround(length_s * sample_rate_);
    // Ogg Opus states its start padding in the stream header and readers skip
    // that many samples from the first packet's time on.
    if (codec_ == AV_CODEC_ID_OPUS && format && (format->flags & AVFMT_TS_NEGATIVE) &&
        par->initial_padding > 0)
        lead_in_ = av_rescale_q(par->initial_padding, AVRational{1, sample_rate_}, time_base_);
    // The two flags are true, true for Exact, true, false for JoinFirstRow and false, false for
    // JoinRow.
    if (edges != ClipEdges::Packets && Mp3Edges::applies(par, format))
        mp3_ = std::make_unique<Mp3Edges>(out, clip_first_, clip_end_, edges != ClipEdges::JoinRow,
                                          edges == ClipEdges::Exact);
    if (edges != ClipEdges::Packets && FlacEdges::applies(par, format))
        flac_edges_ = std::make_unique<FlacEdges>(out, clip_first_, clip_end_);
}

bool CopyCutPackets::release(AVPacket* out) {
    if (mp3_) return mp3_->release(out);
    return flac_edges_ && flac_edges_->release(out);
}

bool CopyCutPackets::passes_whole(std::int64_t pts, std::int64_t duration) const {
    return flac_edges_ && flac_edges_->passes_whole(pts, duration);
}

void CopyCutPackets::passed(std::int64_t pts, std::int64_t duration) {
    if (flac_edges_) flac_edges_->passed(pts, duration);
}

void CopyCutPackets::finish() {
    if (mp3_) mp3_->finish();
    if (flac_edges_) flac_edges_->finish();
}

std::int64_t CopyCutPackets::clip_zero(std::int64_t first_pts) const {
    if (mp3_) return mp3_->origin();
    if (flac_edges_) return flac_edges_->origin();
    // With a first packet at 4800 and a lead-in of 312, time 5112 becomes 0 and that packet starts
    // at -312. A first time that is unset, 0 or negative gives 0, so nothing moves.
    return first_pts != AV_NOPTS_VALUE && first_pts > 0 ? first_pts + lead_in_ : 0;
}

std::string CopyCutPackets::notice() const {
    if (mp3_) return mp3_->notice();
    return flac_edges_ ? flac_edges_->notice() : std::string();
}

std::optional<Mp3Gapless> CopyCutPackets::mp3_gapless() const {
    return mp3_ ? mp3_->gapless() : std::nullopt;
}

int CopyCutPackets::finish_stream(AVFormatContext* ctx, int stream, std::int64_t first_pts,
                                  std::int64_t end_pts) const {
    // Block sizes of 0 leave those of the input's stream header in place.
    return write_flac_clip_stream_info(ctx, stream, first_pts, end_pts,
                                       flac_edges_ ? flac_edges_->min_block_size() : 0,
                                       flac_edges_ ? flac_edges_->max_block_size() : 0);
}

int CopyCutPackets::finish_file(OutputFile& file) const {
    if (!mp3_) return 0;
    const auto gapless = mp3_->gapless();
    if (!gapless) return 0;
    const int ret = write_mp3_clip_gapless(file, *gapless);
    return ret < 0 ? ret : 0;
}

ClipPacket CopyCutPackets::apply(AVPacket* pkt) {
    if (mp3_) return mp3_->take(pkt);
    if (flac_edges_) return flac_edges_->take(pkt);
    if (codec_ == AV_CODEC_ID_FLAC) {
        // The frame is rewritten in place, so its bytes must not be shared with another reference.
        // If no copy can be made, it goes out with its old number.
        if (av_packet_make_writable(pkt) < 0) return ClipPacket::Keep;
        const auto size =
            static_cast<int>(flac_.apply(pkt->data, static_cast<std::size_t>(pkt->size)));
        if (size < pkt->size) av_shrink_packet(pkt, size);
        return ClipPacket::Keep;
    }
    if (frame_bytes_ > 0) return split_pcm(pkt);
    return ClipPacket::Keep;
}

// Narrows the packet to its samples inside the clip by moving its data pointer, without copying.
// For a clip [1000, 1100), a packet of 256 samples at 900 skips 100, keeps 100 and then starts at
// 1000.
ClipPacket CopyCutPackets::split_pcm(AVPacket* pkt) {
    if (pkt->pts == AV_NOPTS_VALUE || pkt->size < frame_bytes_) return ClipPacket::Keep;
    const AVRational samples_tb{1, sample_rate_};
    const std::int64_t first = av_rescale_q(pkt->pts, time_base_, samples_tb);
    const PcmKeep k = pcm_keep(first, pkt->size / frame_bytes_, clip_first_, clip_end_);
    if (k.past_end) return ClipPacket::End;
    if (k.keep == 0) return ClipPacket::Drop;
    pkt->data += k.skip * frame_bytes_;
    pkt->size = static_cast<int>(k.keep * frame_bytes_);
    pkt->pts = av_rescale_q(first + k.skip, samples_tb, time_base_);
    pkt->dts = pkt->pts;
    pkt->duration = av_rescale_q(k.keep, samples_tb, time_base_);
    return ClipPacket::Keep;
}

}  // namespace tonvale
