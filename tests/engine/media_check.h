#pragma once
// Test-side readers of the files the worker writes: packets as the demuxer
// sees them, and the decoded audio. Built on FFmpeg directly so that a fault
// in the worker cannot hide itself.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"

namespace tonvale::test {

struct PacketInfo {
    double pts_s = 0;       // presentation time in seconds (NaN when unknown)
    double duration_s = 0;  // seconds
};

struct PacketList {
    bool opened = false;
    std::vector<PacketInfo> packets;  // the first audio stream's
    double start_time_s = 0;          // the container's start time (0 when none)
    double duration_s = 0;            // the container's duration (header based)
    double max_packet_s = 0;
    double span_s() const {
        if (packets.empty()) return 0;
        return packets.back().pts_s + packets.back().duration_s - packets.front().pts_s;
    }
};

inline PacketList read_packets(const std::string& path) {
    PacketList list;
    InputFormatPtr fmt;
    if (open_input_file(path, fmt) < 0 || avformat_find_stream_info(fmt.get(), nullptr) < 0)
        return list;
    const int audio = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0) return list;
    list.opened = true;
    const AVRational tb = fmt->streams[audio]->time_base;
    list.start_time_s = fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time / 1e6;
    list.duration_s = fmt->duration == AV_NOPTS_VALUE ? 0 : fmt->duration / 1e6;
    PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(fmt.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == audio) {
            PacketInfo p;
            p.pts_s = pkt->pts == AV_NOPTS_VALUE ? NAN : pkt->pts * av_q2d(tb);
            p.duration_s = pkt->duration * av_q2d(tb);
            list.max_packet_s = std::max(list.max_packet_s, p.duration_s);
            list.packets.push_back(p);
        }
        av_packet_unref(pkt.get());
    }
    return list;
}

struct DecodedAudio {
    bool ok = false;
    int sample_rate = 0;
    int channels = 0;
    std::int64_t samples = 0;  // per channel, after the decoder's own trimming
    std::vector<float> mono;   // channel average, filled when asked
};

inline DecodedAudio decode_audio(const std::string& path, bool keep_samples = false) {
    DecodedAudio out;
    InputFormatPtr fmt;
    if (open_input_file(path, fmt) < 0 || avformat_find_stream_info(fmt.get(), nullptr) < 0)
        return out;
    const int audio = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0) return out;
    const AVCodecParameters* par = fmt->streams[audio]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), par) < 0) return out;
    dec->pkt_timebase = fmt->streams[audio]->time_base;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0) return out;
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    auto take = [&](AVFrame* f) {
        out.sample_rate = f->sample_rate;
        out.channels = f->ch_layout.nb_channels;
        out.samples += f->nb_samples;
        if (!keep_samples) return;
        const auto fmt_id = static_cast<AVSampleFormat>(f->format);
        const bool planar = av_sample_fmt_is_planar(fmt_id);
        const int ch = f->ch_layout.nb_channels;
        for (int i = 0; i < f->nb_samples; ++i) {
            double sum = 0;
            for (int c = 0; c < ch; ++c) {
                const int plane = planar ? c : 0;
                const int idx = planar ? i : i * ch + c;
                switch (fmt_id) {
                    case AV_SAMPLE_FMT_FLT:
                    case AV_SAMPLE_FMT_FLTP:
                        sum += reinterpret_cast<const float*>(f->extended_data[plane])[idx];
                        break;
                    case AV_SAMPLE_FMT_S16:
                    case AV_SAMPLE_FMT_S16P:
                        sum += reinterpret_cast<const int16_t*>(f->extended_data[plane])[idx] /
                               32768.0;
                        break;
                    case AV_SAMPLE_FMT_S32:
                    case AV_SAMPLE_FMT_S32P:
                        sum += reinterpret_cast<const int32_t*>(f->extended_data[plane])[idx] /
                               2147483648.0;
                        break;
                    default:
                        break;
                }
            }
            out.mono.push_back(static_cast<float>(sum / ch));
        }
    };
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            take(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(fmt.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == audio && avcodec_send_packet(dec.get(), pkt.get()) >= 0) drain();
        av_packet_unref(pkt.get());
    }
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    out.ok = out.samples > 0;
    return out;
}

// Longest run of samples whose magnitude stays below `threshold`, looking
// only at [from, to).
inline std::size_t longest_quiet_run(const std::vector<float>& s, std::size_t from, std::size_t to,
                                     float threshold) {
    std::size_t best = 0, run = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
        run = std::fabs(s[i]) < threshold ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// An input decoded once, with where its packets begin on its decoded time
// line (the first decoded sample is 0; only the starts inside it, in order)
// and its longest packet, both in samples at `rate`.
struct DecodedInput {
    std::string path;
    DecodedAudio audio;
    std::vector<std::int64_t> packets;
    std::int64_t packet_samples = 0;
};

inline DecodedInput decode_input(const std::string& path, int rate) {
    DecodedInput in;
    in.path = path;
    in.audio = decode_audio(path, true);
    const auto list = read_packets(path);
    for (const auto& p : list.packets) {
        if (std::isnan(p.pts_s)) continue;
        const std::int64_t at = std::llround((p.pts_s - list.start_time_s) * rate);
        if (at > 0 && at < in.audio.samples) in.packets.push_back(at);
    }
    std::sort(in.packets.begin(), in.packets.end());
    in.packet_samples = std::llround(list.max_packet_s * rate);
    return in;
}

// Where a clip's decoded samples sit in its input's decoded samples (both
// channel averages, as decode_audio() keeps them). The material must not
// repeat itself within the search (noise or a sweep, not a steady tone).
struct Placement {
    std::int64_t offset = -1;  // input sample of the clip's sample 0; -1: not found
    double rms_error = 0;      // over the window that placed it
};

// Tries every offset in [expected - search, expected + search] for the
// clip's window [from, from + count) (clipped to both signals) and keeps the
// one with the least mean squared difference (the nearer to `expected` on a
// tie). The expected offset is tried first: its small difference lets every
// wrong offset be given up after a few samples.
inline Placement locate_clip(const std::vector<float>& input, const std::vector<float>& clip,
                             std::int64_t expected, std::int64_t search, std::size_t from,
                             std::size_t count) {
    Placement best;
    double best_ms = 0;
    count = std::min(count, clip.size() > from ? clip.size() - from : 0);
    if (count == 0) return best;
    const std::int64_t lowest = std::max<std::int64_t>(expected - search, 0);
    const auto fits = [&](std::int64_t off) {
        return off >= lowest && off + static_cast<std::int64_t>(from + count) <=
                                    static_cast<std::int64_t>(input.size());
    };
    const auto consider = [&](std::int64_t off) {
        double sum = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            const double d = clip[i] - input[static_cast<std::size_t>(off) + i];
            sum += d * d;
            if (best.offset >= 0 && sum >= best_ms * count) return;
        }
        best_ms = sum / count;
        best.offset = off;
    };
    // Outwards from the expected offset, so that a tie keeps the nearer one.
    for (std::int64_t step = 0; step <= search; ++step) {
        if (fits(expected - step)) consider(expected - step);
        if (step > 0 && fits(expected + step)) consider(expected + step);
    }
    best.rms_error = std::sqrt(best_ms);
    return best;
}

// Largest difference between clip samples [from, to) and the input's
// samples under them when the clip starts at input sample `offset`; samples
// past the input's end count as silence there.
inline double peak_difference(const std::vector<float>& input, const std::vector<float>& clip,
                              std::int64_t offset, std::size_t from, std::size_t to) {
    double peak = 0;
    for (std::size_t i = from; i < to && i < clip.size(); ++i) {
        const std::int64_t at = offset + static_cast<std::int64_t>(i);
        const double ref = at >= 0 && at < static_cast<std::int64_t>(input.size())
                               ? input[static_cast<std::size_t>(at)]
                               : 0.0;
        peak = std::max(peak, std::fabs(clip[i] - ref));
    }
    return peak;
}

}  // namespace tonvale::test
