#include "engine/waveform/waveform_builder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/cut/ogg_edges.h"
#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace tonvale {
namespace {

// Feeds `count` samples per channel of one decoded frame, from sample
// `first` on, to the reducer in the frame's own sample format.
void reduce_frame(PeakReducer& r, const AVFrame& f, int first, int count) {
    const auto fmt = static_cast<AVSampleFormat>(f.format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    const int channels = f.ch_layout.nb_channels;
    if (count <= 0 || channels <= 0) return;
    const int bytes = av_get_bytes_per_sample(fmt);
    std::vector<const void*> moved(static_cast<std::size_t>(planar ? channels : 1));
    for (std::size_t c = 0; c < moved.size(); ++c)
        moved[c] = f.extended_data[c] +
                   static_cast<std::ptrdiff_t>(first) * bytes * (planar ? 1 : channels);
    const void* const* planes = moved.data();
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_U8:
            r.add<std::uint8_t>(planes, planar, channels, count);
            break;
        case AV_SAMPLE_FMT_S16:
            r.add<std::int16_t>(planes, planar, channels, count);
            break;
        case AV_SAMPLE_FMT_S32:
            r.add<std::int32_t>(planes, planar, channels, count);
            break;
        case AV_SAMPLE_FMT_S64:
            r.add<std::int64_t>(planes, planar, channels, count);
            break;
        case AV_SAMPLE_FMT_FLT:
            r.add<float>(planes, planar, channels, count);
            break;
        case AV_SAMPLE_FMT_DBL:
            r.add<double>(planes, planar, channels, count);
            break;
        default:
            break;  // no decoder emits another format
    }
}

// Result of one decode: 0, or the negative FFmpeg code that ended it early.
struct DecodeLoop {
    WaveformPeaks& peaks;
    const std::atomic<bool>& stop;
    std::int64_t duration_us;
    std::optional<PeakReducer> reducer;
    int published = 0;
    // The stretch decoded: the file's time [start_us, start_us + duration_us),
    // counted from the stream's first timestamp. ranged = only that stretch.
    bool ranged = false;
    std::int64_t start_us = 0;
    AVRational time_base{1, AV_TIME_BASE};
    std::int64_t stream_start = AV_NOPTS_VALUE;
    std::int64_t expected = 0;  // frames in the stretch
    std::int64_t fed = 0;       // frames given to the reducer
    bool past_end = false;

    // Gives the part of `f` that lies in the stretch to the reducer; silence
    // fills a gap before it (a seek may land late).
    void feed(const AVFrame& f) {
        if (!ranged) return reduce_frame(*reducer, f, 0, f.nb_samples);
        std::int64_t ts = f.best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = f.pts;
        std::int64_t index = fed;  // no timestamp: it follows the previous frame
        if (ts != AV_NOPTS_VALUE) {
            if (stream_start != AV_NOPTS_VALUE) ts -= stream_start;
            const std::int64_t at_us = av_rescale_q(ts, time_base, AV_TIME_BASE_Q);
            index =
                av_rescale(at_us - start_us, f.sample_rate > 0 ? f.sample_rate : 1, AV_TIME_BASE);
        }
        if (index >= expected) {
            past_end = true;
            return;
        }
        static const float kSilence[1024] = {};
        while (index > fed) {
            const int n = static_cast<int>(std::min<std::int64_t>(index - fed, 1024));
            const void* plane = kSilence;
            reducer->add<float>(&plane, false, 1, n);
            fed += n;
        }
        const int first = static_cast<int>(std::min<std::int64_t>(fed - index, f.nb_samples));
        const int count =
            static_cast<int>(std::min<std::int64_t>(f.nb_samples - first, expected - fed));
        reduce_frame(*reducer, f, first, count);
        fed += std::max(0, count);
        if (fed >= expected) past_end = true;
    }

    // Drains every frame the decoder has ready. Returns 0, AVERROR_EOF once
    // the decoder is fully drained, or another error.
    int drain(AVCodecContext* dec, AVFrame* frame) {
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) return AVERROR_EXIT;
            int ret = avcodec_receive_frame(dec, frame);
            if (ret == AVERROR(EAGAIN)) return 0;
            if (ret < 0) return ret;
            if (!reducer) {
                // The decoder's rate can differ from the container's (SBR,
                // for one), so the expected length is taken from the first frame.
                expected = av_rescale(duration_us, frame->sample_rate > 0 ? frame->sample_rate : 1,
                                      AV_TIME_BASE);
                reducer.emplace(peaks.column_storage(), peaks.columns(), expected);
            }
            feed(*frame);
            av_frame_unref(frame);
            if (reducer->columns_done() > published) {
                published = reducer->columns_done();
                peaks.publish_columns(published);
            }
        }
    }
};

}  // namespace

void build_waveform(const std::string& path_utf8, WaveformPeaks& peaks,
                    const std::atomic<bool>& stop) {
    build_waveform_range(path_utf8, peaks, 0, 0, stop);
}

void build_waveform_range(const std::string& path_utf8, WaveformPeaks& peaks, std::int64_t start_us,
                          std::int64_t end_us, const std::atomic<bool>& stop) {
    const bool ranged = end_us > 0;
    auto fail = [&](int code) {
        peaks.set_error(code);
        peaks.set_status(stop.load() ? WaveformStatus::Cancelled : WaveformStatus::Failed);
    };
    InterruptSource interrupt;
    interrupt.stop_bool = &stop;

    InputFormatPtr fmt;
    int ret = open_input_file(path_utf8, fmt, &interrupt);
    if (ret < 0) return fail(ret);
    ret = read_stream_info(fmt.get());
    if (ret < 0) return fail(ret);

    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0) return fail(index);
    if (!codec) return fail(AVERROR_DECODER_NOT_FOUND);
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;

    const AVStream* st = fmt->streams[index];
    // The slider spans the container's duration as the probe reads it; use
    // the same scale.
    std::int64_t duration_us = heard_duration(fmt.get());
    if (duration_us <= 0 && st->duration > 0)
        duration_us = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    if (duration_us <= 0) return fail(AVERROR(EINVAL));
    if (ranged) {
        start_us = std::clamp<std::int64_t>(start_us, 0, duration_us);
        end_us = std::clamp<std::int64_t>(end_us, start_us, duration_us);
        if (end_us <= start_us) return fail(AVERROR(EINVAL));
        // Lands at or before the stretch; the frames before it are skipped.
        const std::int64_t base = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
        if (start_us > 0 &&
            avformat_seek_file(fmt.get(), -1, INT64_MIN, base + start_us, base + start_us, 0) < 0)
            avformat_seek_file(fmt.get(), -1, INT64_MIN, base, base, 0);
    }

    CodecContextPtr dec;
    ret = open_stream_decoder(st, dec, 0);  // as many threads as the decoder can use
    if (ret < 0) return fail(ret);
    if (!dec) return fail(AVERROR_DECODER_NOT_FOUND);

    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!pkt || !frame) return fail(AVERROR(ENOMEM));

    peaks.set_duration_us(ranged ? end_us - start_us : duration_us);
    peaks.set_status(WaveformStatus::Decoding);

    DecodeLoop loop{peaks, stop, ranged ? end_us - start_us : duration_us, std::nullopt, 0};
    loop.ranged = ranged;
    loop.start_us = start_us;
    loop.time_base = st->time_base;
    loop.stream_start = st->start_time;
    int end_code = 0;  // why reading stopped early; 0 at a clean end of file
    for (;;) {
        if (stop.load(std::memory_order_relaxed) || loop.past_end) break;
        ret = av_read_frame(fmt.get(), pkt.get());
        if (ret < 0) {
            if (ret != AVERROR_EOF) end_code = ret;
            break;
        }
        if (pkt->stream_index != index) {
            av_packet_unref(pkt.get());
            continue;
        }
        ret = avcodec_send_packet(dec.get(), pkt.get());
        if (ret == AVERROR(EAGAIN)) {
            // Not expected after a full drain; drain and offer the packet once more.
            ret = loop.drain(dec.get(), frame.get());
            if (ret == 0) ret = avcodec_send_packet(dec.get(), pkt.get());
        }
        av_packet_unref(pkt.get());
        // A damaged packet is skipped, as a player would.
        if (ret < 0 && ret != AVERROR_INVALIDDATA && ret != AVERROR(EAGAIN)) {
            end_code = ret;
            break;
        }
        ret = loop.drain(dec.get(), frame.get());
        if (ret < 0 && ret != AVERROR_INVALIDDATA) {
            if (ret != AVERROR_EXIT) end_code = ret;
            break;
        }
    }
    if (stop.load()) {
        peaks.set_status(WaveformStatus::Cancelled);
        return;
    }
    if (end_code == 0 && !loop.past_end && avcodec_send_packet(dec.get(), nullptr) >= 0) {
        ret = loop.drain(dec.get(), frame.get());
        if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR_EXIT) end_code = ret;
    }
    if (stop.load()) {
        peaks.set_status(WaveformStatus::Cancelled);
        return;
    }
    if (!loop.reducer) return fail(end_code < 0 ? end_code : AVERROR_INVALIDDATA);
    loop.reducer->finish();
    peaks.set_error(end_code);
    peaks.publish_columns(loop.reducer->columns_done());
    peaks.set_status(WaveformStatus::Done);
}

WaveformBuilder::~WaveformBuilder() { cancel(); }

std::shared_ptr<const WaveformPeaks> WaveformBuilder::start(const std::string& path_utf8,
                                                            int columns) {
    cancel();
    stop_ = std::make_shared<std::atomic<bool>>(false);
    peaks_ = std::make_shared<WaveformPeaks>(columns);
    // The thread holds its own references, so nothing it touches can go away
    // under it even if this object is destroyed first (the destructor joins).
    worker_ = std::thread(
        [path = path_utf8, peaks = peaks_, stop = stop_] { build_waveform(path, *peaks, *stop); });
    return peaks_;
}

void WaveformBuilder::cancel() {
    if (stop_) stop_->store(true);
    if (worker_.joinable()) worker_.join();
    stop_.reset();
}

WaveformRangeBuilder::~WaveformRangeBuilder() {
    abandon();
    for (Build& b : retired_)
        if (b.worker.joinable()) b.worker.join();
}

std::shared_ptr<const WaveformPeaks> WaveformRangeBuilder::start(const std::string& path_utf8,
                                                                 std::int64_t start_us,
                                                                 std::int64_t end_us, int columns) {
    abandon();
    reap();
    Build b;
    b.stop = std::make_shared<std::atomic<bool>>(false);
    b.peaks = std::make_shared<WaveformPeaks>(columns);
    b.exited = std::make_shared<std::atomic<bool>>(false);
    b.worker = std::thread(
        [path = path_utf8, peaks = b.peaks, stop = b.stop, exited = b.exited, start_us, end_us] {
            build_waveform_range(path, *peaks, start_us, end_us, *stop);
            exited->store(true);  // the decoder and the file are closed by now
        });
    current_ = b.peaks;
    retired_.push_back(std::move(b));
    return current_;
}

void WaveformRangeBuilder::abandon() {
    for (Build& b : retired_) b.stop->store(true);
    current_.reset();
}

void WaveformRangeBuilder::reap() {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (it->exited->load() && it->peaks != current_) {
            // Everything the thread owned is released: it joins at once.
            it->worker.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

bool WaveformBuilder::running() const {
    return worker_.joinable() && peaks_ && !peaks_->finished();
}

}  // namespace tonvale
