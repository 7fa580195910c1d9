#include "engine/cut/trimmed_edges.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/cut/mp4_edges.h"
#include "engine/cut/ogg_edges.h"
#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"

namespace tonvale {
namespace {

bool is_ogg(TrimFormat format) {
    return format == TrimFormat::OggOpus || format == TrimFormat::OggVorbis;
}

// The next packet of `stream` (others are skipped); 0, or the read's error.
int read_stream_packet(AVFormatContext* in, int stream, AVPacket* pkt) {
    for (;;) {
        const int ret = read_input_frame(in, pkt);
        if (ret < 0) return ret;
        if (pkt->stream_index == stream && pkt->pts != AV_NOPTS_VALUE) return 0;
        av_packet_unref(pkt);
    }
}

}  // namespace

TrimFormat trim_format(const AVOutputFormat* muxer, const AVCodecParameters* par) {
    if (!muxer || !muxer->name || !par || par->sample_rate <= 0) return TrimFormat::None;
    const std::string_view name = muxer->name;
    const bool ogg = name == "ogg" || name == "oga" || name == "opus";
    const bool mp4 = name == "ipod" || name == "mp4" || name == "mov";
    if (ogg && par->codec_id == AV_CODEC_ID_OPUS) return TrimFormat::OggOpus;
    if (ogg && par->codec_id == AV_CODEC_ID_VORBIS) return TrimFormat::OggVorbis;
    if (mp4 && par->codec_id == AV_CODEC_ID_AAC) return TrimFormat::Mp4Aac;
    return TrimFormat::None;
}

PacketSpan span_of(const AVPacket* pkt, AVRational time_base, int sample_rate) {
    const AVRational samples{1, sample_rate};
    PacketSpan span;
    span.first = av_rescale_q(pkt->pts, time_base, samples);
    span.count = pkt->duration > 0 ? av_rescale_q(pkt->duration, time_base, samples) : 0;
    return span;
}

std::int64_t TrimmedClip::lead(TrimFormat format) {
    switch (format) {
        case TrimFormat::OggOpus:
            return kOpusPreRoll + 2 * kOpusLongestPacket;
        case TrimFormat::OggVorbis:
            return 2 * kVorbisLongestPacket;
        case TrimFormat::Mp4Aac:
            return 2 * kAacLongestPacket;
        case TrimFormat::None:
            break;
    }
    return 0;
}

bool TrimmedClip::seams_on_packets(TrimFormat format) {
    return format == TrimFormat::OggVorbis || format == TrimFormat::Mp4Aac;
}

std::size_t TrimmedClip::plan(const std::vector<PacketSpan>& window, std::int64_t start,
                              std::int64_t end, bool more_follow) {
    start_ = start;
    end_ = end;
    wants_earlier_ = false;
    one_page_ = false;
    if (window.empty()) {
        first_kept_ = start_packet_ = start_packet_end_ = origin_ = start;
        return 0;
    }
    const std::size_t holder = window.size() - 1;
    std::size_t first = holder;
    switch (format_) {
        case TrimFormat::OggOpus: {
            // Every packet that ends within the pre-roll.
            const std::int64_t from = start - kOpusPreRoll;
            while (first > 0 && window[first - 1].end() > from) --first;
            wants_earlier_ = first == 0 && window[0].first > from;
            break;
        }
        case TrimFormat::OggVorbis:
        case TrimFormat::Mp4Aac:
            // The packet before the start's (none at the stream's start).
            if (first > 0)
                --first;
            else
                wants_earlier_ = true;
            break;
        case TrimFormat::None:
            break;
    }
    const PacketSpan& held = window[holder];
    if (format_ == TrimFormat::Mp4Aac)
        keep_mp4_short_clip(start_, end_, held.first, held.end(), more_follow);
    // Vorbis packets that fit on one page (the start's packet and the one
    // before it): timed the way FFmpeg's reader times a first page that also
    // ends the stream.
    one_page_ = format_ == TrimFormat::OggVorbis && (end_ <= held.end() || !more_follow);
    first_kept_ = window[first].first;
    start_packet_ = held.first;
    start_packet_end_ = held.end();
    origin_ = start_;
    return first;
}

int TrimmedClip::attach(AVFormatContext* out, int stream) {
    out_ = out;
    stream_ = out->streams[stream];
    kept_ = 0;
    error_ = 0;
    switch (format_) {
        case TrimFormat::OggOpus:
            return set_opus_pre_skip(stream_->codecpar, start_ - first_kept_);
        case TrimFormat::Mp4Aac:
            return set_mp4_sample_timescale(out, rate_);
        case TrimFormat::OggVorbis:
        case TrimFormat::None:
            break;
    }
    return 0;
}

ClipPacket TrimmedClip::apply(AVPacket* pkt) {
    if (!stream_ || pkt->pts == AV_NOPTS_VALUE) return ClipPacket::Drop;
    const AVRational tb = stream_->time_base;
    const PacketSpan span = span_of(pkt, tb, rate_);
    if (kept_ > 0 && span.first < last_first_ && is_ogg(format_)) {
        // Times that go back: the next stream of a chained file.
        error_ = kErrorChainedOgg;
        return ClipPacket::End;
    }
    if (span.first < first_kept_) return ClipPacket::Drop;
    if (span.first >= end_) return ClipPacket::End;
    if (format_ == TrimFormat::OggVorbis) {
        if (kept_ == 0 && one_page_) {
            // FFmpeg's reader times a page that both begins and ends the
            // stream from 0 at its first packet; libvorbis counts from the
            // first page's granule position, wherever that puts 0.
            const std::int64_t first_duration =
                vorbis_first_packet_duration(stream_->codecpar, pkt);
            if (first_duration >= 0) origin_ = start_packet_ - first_duration;
        }
        // The first page holds the first two packets: libvorbis trims a start
        // at that page's last packet.
        if (kept_ == 2 && !one_page_) av_write_frame(out_, nullptr);
    }
    const AVRational samples{1, rate_};
    const std::int64_t count = std::min(span.count, end_ - span.first);
    pkt->pts = pkt->dts = av_rescale_q(span.first - origin_, samples, tb);
    pkt->duration = av_rescale_q(count, samples, tb);
    // The input's own trims do not apply to the clip.
    std::size_t size = 0;
    if (std::uint8_t* skip = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size))
        std::memset(skip, 0, size);
    ++kept_;
    last_first_ = span.first;
    return ClipPacket::Keep;
}

std::int64_t stream_first_sample(const AVStream* st) {
    if (st->start_time == AV_NOPTS_VALUE) return 0;
    return av_rescale_q(st->start_time, st->time_base, AVRational{1, st->codecpar->sample_rate});
}

std::int64_t before_first_sample(const AVStream* st) {
    return stream_first_sample(st) - st->codecpar->sample_rate;
}

int seek_to_sample(AVFormatContext* in, int stream, std::int64_t sample) {
    const AVStream* st = in->streams[stream];
    const std::int64_t ts =
        av_rescale_q(sample, AVRational{1, st->codecpar->sample_rate}, st->time_base);
    return av_seek_frame(in, stream, ts, AVSEEK_FLAG_BACKWARD);
}

int plan_clip(AVFormatContext* input, const std::string& path, const InterruptSource* interrupt,
              int stream, TrimmedClip& clip, std::int64_t start, std::int64_t end,
              std::int64_t& seek_sample) {
    // Ogg: a demuxer of its own. MP4 seeks by its index, back and forth alike.
    InputFormatPtr own;
    AVFormatContext* in = input;
    int ret = 0;
    if (is_ogg(clip.format())) {
        ret = open_input_file(path, own, interrupt);
        if (ret < 0) return ret;
        ret = read_stream_info(own.get());
        if (ret < 0) return ret;
        in = own.get();
    }
    if (stream < 0 || static_cast<unsigned>(stream) >= in->nb_streams) return AVERROR_BUG;
    const AVStream* st = in->streams[stream];
    const std::int64_t begin = stream_first_sample(st);
    seek_sample = start - TrimmedClip::lead(clip.format());
    if (seek_sample <= begin) seek_sample = before_first_sample(st);
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return AVERROR(ENOMEM);
    std::vector<PacketSpan> window;
    bool more_follow = false;
    seek_to_sample(in, stream, seek_sample);
    for (;;) {
        ret = read_stream_packet(in, stream, pkt.get());
        if (ret == AVERROR_EOF) break;
        if (ret < 0) return ret;
        const PacketSpan span = span_of(pkt.get(), st->time_base, st->codecpar->sample_rate);
        av_packet_unref(pkt.get());
        if (window.empty() && span.first > seek_sample && seek_sample > begin) {
            // The seek landed past its target: read from the start.
            seek_sample = before_first_sample(st);
            seek_to_sample(in, stream, seek_sample);
            continue;
        }
        if (!window.empty() && window.back().end() > start) {
            more_follow = true;
            break;
        }
        window.push_back(span);
    }
    // No packet reaches the start: the clip keeps none.
    if (window.empty() || window.back().end() <= start) window.clear();
    clip.plan(window, start, end, more_follow);
    seek_to_sample(input, stream, seek_sample);
    return 0;
}

}  // namespace tonvale
