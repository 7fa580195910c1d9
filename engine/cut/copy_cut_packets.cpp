#include "engine/cut/copy_cut_packets.h"

#include <cmath>

#include "engine/cut/pcm_trim.h"

namespace tonvale {

CopyCutPackets::CopyCutPackets(const AVStream* out, const AVOutputFormat* format, double start_s,
                               double length_s) {
    if (!out) return;
    const AVCodecParameters* par = out->codecpar;
    codec_ = par->codec_id;
    time_base_ = out->time_base;
    sample_rate_ = par->sample_rate;
    if (sample_rate_ <= 0) return;
    frame_bytes_ = pcm_sample_bytes(codec_) * par->ch_layout.nb_channels;
    clip_first_ = std::llround(start_s * sample_rate_);
    clip_end_ = clip_first_ + std::llround(length_s * sample_rate_);
    // Ogg Opus states its start padding in the stream header and readers skip
    // that many samples from the first packet's time on.
    if (codec_ == AV_CODEC_ID_OPUS && format && (format->flags & AVFMT_TS_NEGATIVE) &&
        par->initial_padding > 0)
        lead_in_ = av_rescale_q(par->initial_padding, AVRational{1, sample_rate_}, time_base_);
}

ClipPacket CopyCutPackets::apply(AVPacket* pkt) {
    if (codec_ == AV_CODEC_ID_FLAC) {
        if (av_packet_make_writable(pkt) < 0) return ClipPacket::Keep;
        const auto size =
            static_cast<int>(flac_.apply(pkt->data, static_cast<std::size_t>(pkt->size)));
        if (size < pkt->size) av_shrink_packet(pkt, size);
        return ClipPacket::Keep;
    }
    if (frame_bytes_ > 0) return split_pcm(pkt);
    return ClipPacket::Keep;
}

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
