/*
 * Finds the quiet stretches in an input's audio and turns them into places to split. scan_silences
 * decodes one audio stream packet by packet and hands each frame's samples to a SilenceScanner,
 * directly when they are floats and through to_float otherwise. The scanner carries its sample
 * position and the running quiet stretch from one feed to the next, so a silence may span many
 * frames. Blocks must therefore be fed in order, and finish() must follow the last one before the
 * silences are read. silence_split_points then works on the finished list alone.
 */
#include "engine/split/silence_detect.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "engine/input/av_input.h"
#include "engine/input/av_ptr.h"

namespace tonvale {

// A rate of zero or less becomes 1, because times are found by dividing by it. The threshold turns
// from dB into amplitude: -60 dB gives 10^(-60/20) = 0.001. The minimum length is at least one
// sample; 0.5 s at 44100 Hz is 22050.
SilenceScanner::SilenceScanner(int sample_rate, double threshold_db, double min_length_s)
    : rate_(sample_rate > 0 ? sample_rate : 1),
      level_(static_cast<float>(std::pow(10.0, threshold_db / 20.0))),
      min_samples_(std::max<std::int64_t>(1, std::llround(min_length_s * rate_))) {}

// Ends the running quiet stretch at `sample`, which is the first one not in it. With a minimum of
// 500 samples at 1000 Hz, quiet from 2000 to 2500 is kept as 2.0 to 2.5 s, while quiet ending at
// 2499 is dropped.
void SilenceScanner::loud_at(std::int64_t sample) {
    if (quiet_since_ < 0) return;
    if (sample - quiet_since_ >= min_samples_)
        silences_.push_back(
            {static_cast<double>(quiet_since_) / rate_, static_cast<double>(sample) / rate_});
    quiet_since_ = -1;
}

void SilenceScanner::feed_planar(const float* const* planes, int channels, int count) {
    const float level = level_;
    for (int i = 0; i < count; ++i) {
        bool quiet = true;
        // One channel at or above the level makes the whole frame loud, so the rest need no look.
        for (int c = 0; c < channels && quiet; ++c) quiet = std::fabs(planes[c][i]) < level;
        if (quiet) {
            // Set only when no stretch is running, so that its first sample is kept; position_
            // makes the index count from the start of the audio, not of this block.
            if (quiet_since_ < 0) quiet_since_ = position_ + i;
        } else if (quiet_since_ >= 0) {
            loud_at(position_ + i);
        }
    }
    // Moved only after the loop, which counts from the block's start.
    position_ += count;
}

// Shares its state with feed_planar, so blocks of both layouts may follow each other.
void SilenceScanner::feed_interleaved(const float* samples, int channels, int count) {
    const float level = level_;
    for (int i = 0; i < count; ++i) {
        // Widened before multiplying, so a large block cannot overflow int.
        const float* frame = samples + static_cast<std::ptrdiff_t>(i) * channels;
        bool quiet = true;
        for (int c = 0; c < channels && quiet; ++c) quiet = std::fabs(frame[c]) < level;
        if (quiet) {
            if (quiet_since_ < 0) quiet_since_ = position_ + i;
        } else if (quiet_since_ >= 0) {
            loud_at(position_ + i);
        }
    }
    position_ += count;
}

// position_ is one past the last sample, so a closing silence ends at the audio's length. A second
// call finds no running stretch and does nothing.
void SilenceScanner::finish() { loud_at(position_); }

namespace {

// `out` must hold n * channels floats. The bias goes before scaling: an unsigned 8-bit 128 becomes
// 0, and 0 becomes -1.
template <typename T>
void convert(const std::uint8_t* const* data, bool planar, int channels, int n, float scale,
             float bias, float* out) {
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            const T v = planar ? reinterpret_cast<const T*>(data[c])[i]
                               : reinterpret_cast<const T*>(data[0])[i * channels + c];
            out[i * channels + c] = (static_cast<float>(v) - bias) * scale;
        }
}

// Interleaved floats of any sample format a decoder gives.
bool to_float(AVSampleFormat format, const std::uint8_t* const* data, int channels, int n,
              float* out) {
    const bool planar = av_sample_fmt_is_planar(format);
    // Planar and packed variants share a case, since `planar` already tells convert how to index.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            convert<std::uint8_t>(data, planar, channels, n, 1.0f / 128, 128.0f, out);
            return true;
        case AV_SAMPLE_FMT_S16:
            convert<std::int16_t>(data, planar, channels, n, 1.0f / 32768, 0.0f, out);
            return true;
        case AV_SAMPLE_FMT_S32:
            convert<std::int32_t>(data, planar, channels, n, 1.0f / 2147483648.0f, 0.0f, out);
            return true;
        case AV_SAMPLE_FMT_S64:
            convert<std::int64_t>(data, planar, channels, n, 1.0f / 9223372036854775808.0f, 0.0f,
                                  out);
            return true;
        case AV_SAMPLE_FMT_FLT:
            convert<float>(data, planar, channels, n, 1.0f, 0.0f, out);
            return true;
        case AV_SAMPLE_FMT_DBL:
            convert<double>(data, planar, channels, n, 1.0f, 0.0f, out);
            return true;
        default:
            return false;
    }
}

// Keeps the error negative, so that a failed scan never looks like a good one: a stream index
// passed here becomes AVERROR_UNKNOWN.
SilenceScan failed(SilenceScan scan, int error, const char* what) {
    scan.error = error < 0 ? error : AVERROR_UNKNOWN;
    scan.what = what;
    return scan;
}

}  // namespace

SilenceScan scan_silences(const std::string& path, double threshold_db, double min_length_s,
                          const std::atomic<std::uint8_t>* stop, std::atomic<int>* percent) {
    SilenceScan scan;
    // Declared before the input, so it outlives the input that was opened with its address.
    InterruptSource interrupt;
    interrupt.stop = stop;
    InputFormatPtr input;
    int ret = open_input_file(path, input, &interrupt);
    if (ret < 0) return failed(std::move(scan), ret, "cannot open the input");
    ret = read_stream_info(input.get());
    if (ret < 0) return failed(std::move(scan), ret, "cannot read the input's streams");
    const AVCodec* codec = nullptr;
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (audio < 0 || !codec) return failed(std::move(scan), audio, "the input holds no audio");
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (static_cast<int>(i) != audio) input->streams[i]->discard = AVDISCARD_ALL;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) return failed(std::move(scan), AVERROR(ENOMEM), "cannot set up the decoder");
    ret = avcodec_parameters_to_context(decoder.get(), input->streams[audio]->codecpar);
    if (ret >= 0) {
        decoder->pkt_timebase = input->streams[audio]->time_base;
        ret = avcodec_open2(decoder.get(), codec, nullptr);
    }
    if (ret < 0) return failed(std::move(scan), ret, "cannot set up the decoder");

    SilenceScanner scanner(decoder->sample_rate, threshold_db, min_length_s);
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!pkt || !frame) return failed(std::move(scan), AVERROR(ENOMEM), "out of memory");

    // Without a known size, `percent` stays at 0 until the scan ends.
    const std::int64_t size = input->pb ? avio_size(input->pb) : -1;
    if (percent) percent->store(0, std::memory_order_relaxed);

    // Float samples are scanned where they lie; others are converted into
    // one reused buffer, so memory stays flat.
    std::vector<float> scratch;
    auto take = [&](const AVFrame* f) -> int {
        const int channels = f->ch_layout.nb_channels;
        const int n = f->nb_samples;
        if (channels <= 0 || n <= 0) return 0;
        const auto format = static_cast<AVSampleFormat>(f->format);
        if (format == AV_SAMPLE_FMT_FLTP) {
            // extended_data rather than data, which has room for only eight channel pointers.
            scanner.feed_planar(reinterpret_cast<const float* const*>(f->extended_data), channels,
                                n);
            return 0;
        }
        if (format == AV_SAMPLE_FMT_FLT) {
            scanner.feed_interleaved(reinterpret_cast<const float*>(f->data[0]), channels, n);
            return 0;
        }
        scratch.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(channels));
        if (!to_float(format, f->extended_data, channels, n, scratch.data()))
            return AVERROR_PATCHWELCOME;
        scanner.feed_interleaved(scratch.data(), channels, n);
        return 0;
    };
    // Takes every frame that is ready. EAGAIN means the decoder wants another packet, EOF that it
    // is fully flushed.
    auto drain = [&]() -> int {
        for (;;) {
            const int r = avcodec_receive_frame(decoder.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
            if (r < 0) return 0;  // a broken frame is skipped, as a player would
            const int t = take(frame.get());
            av_frame_unref(frame.get());
            if (t < 0) return t;
        }
    };

    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return failed(std::move(scan), AVERROR_EXIT, "stopped");
        ret = av_read_frame(input.get(), pkt.get());
        // A read error or damaged data ends the audio here instead of failing the scan: what was
        // decoded so far still counts.
        if (ret == AVERROR_EOF || ret == AVERROR(EIO) || ret == AVERROR_INVALIDDATA) break;
        if (ret < 0) return failed(std::move(scan), ret, "cannot read the input");
        if (pkt->stream_index == audio) avcodec_send_packet(decoder.get(), pkt.get());
        // A packet's pos is -1 when unknown, and the last value then stands. Byte 3,000,000 of
        // 4,000,000 gives 75.
        if (percent && pkt->pos >= 0 && size > 0)
            percent->store(static_cast<int>(std::min<std::int64_t>(pkt->pos * 100 / size, 100)),
                           std::memory_order_relaxed);
        av_packet_unref(pkt.get());
        ret = drain();
        if (ret < 0) return failed(std::move(scan), ret, "cannot convert the decoded samples");
    }
    // A null packet makes the decoder give up the frames it still holds back; they must be scanned
    // before finish() closes the last silence.
    avcodec_send_packet(decoder.get(), nullptr);
    ret = drain();
    if (ret < 0) return failed(std::move(scan), ret, "cannot convert the decoded samples");
    scanner.finish();
    if (percent) percent->store(100, std::memory_order_relaxed);
    scan.silences = scanner.silences();
    // Counted from the decoded samples, so it is on the same scale as the silences' times.
    scan.length_s = static_cast<double>(scanner.samples_seen()) / scanner.sample_rate();
    return scan;
}

std::vector<double> silence_split_points(const std::vector<Silence>& silences, double length_s) {
    std::vector<double> points;
    for (const Silence& s : silences) {
        // For a length of 10 s, silences at 0 to 1.2 and 9 to 10 are passed over, and one at 4 to
        // 5 gives the point 4.5.
        if (s.start_s <= 0.001 || s.end_s >= length_s - 0.001) continue;
        points.push_back(s.middle_s());
    }
    return points;
}

}  // namespace tonvale
