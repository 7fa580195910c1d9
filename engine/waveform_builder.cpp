#include "engine/waveform_builder.h"

#include <cstdint>
#include <optional>

#include "engine/av_input.h"
#include "engine/av_ptr.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace tonvale {
namespace {

// Feeds one decoded frame to the reducer in its own sample format.
void reduce_frame(PeakReducer& r, const AVFrame& f) {
    const auto fmt = static_cast<AVSampleFormat>(f.format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    const int channels = f.ch_layout.nb_channels;
    const auto planes = reinterpret_cast<const void* const*>(f.extended_data);
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_U8:
            r.add<std::uint8_t>(planes, planar, channels, f.nb_samples);
            break;
        case AV_SAMPLE_FMT_S16:
            r.add<std::int16_t>(planes, planar, channels, f.nb_samples);
            break;
        case AV_SAMPLE_FMT_S32:
            r.add<std::int32_t>(planes, planar, channels, f.nb_samples);
            break;
        case AV_SAMPLE_FMT_S64:
            r.add<std::int64_t>(planes, planar, channels, f.nb_samples);
            break;
        case AV_SAMPLE_FMT_FLT:
            r.add<float>(planes, planar, channels, f.nb_samples);
            break;
        case AV_SAMPLE_FMT_DBL:
            r.add<double>(planes, planar, channels, f.nb_samples);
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
                const std::int64_t expected = av_rescale(
                    duration_us, frame->sample_rate > 0 ? frame->sample_rate : 1, AV_TIME_BASE);
                reducer.emplace(peaks.column_storage(), peaks.columns(), expected);
            }
            reduce_frame(*reducer, *frame);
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
    // The slider spans the container's duration; use the same scale.
    std::int64_t duration_us = fmt->duration;
    if (duration_us <= 0 && st->duration > 0)
        duration_us = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    if (duration_us <= 0) return fail(AVERROR(EINVAL));

    CodecContextPtr dec;
    ret = open_stream_decoder(st, dec, 0);  // as many threads as the decoder can use
    if (ret < 0) return fail(ret);
    if (!dec) return fail(AVERROR_DECODER_NOT_FOUND);

    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!pkt || !frame) return fail(AVERROR(ENOMEM));

    peaks.set_duration_us(duration_us);
    peaks.set_status(WaveformStatus::Decoding);

    DecodeLoop loop{peaks, stop, duration_us, std::nullopt, 0};
    int end_code = 0;  // why reading stopped early; 0 at a clean end of file
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) break;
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
    if (end_code == 0 && avcodec_send_packet(dec.get(), nullptr) >= 0) {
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

bool WaveformBuilder::running() const {
    return worker_.joinable() && peaks_ && !peaks_->finished();
}

}  // namespace tonvale
