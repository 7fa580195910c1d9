// Opening the file for demuxing, the read thread and the seeks it carries out.

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/bitstream/mpeg_audio_seek.h"
#include "engine/cut/ogg_edges.h"
#include "player/player_state.h"

namespace tonvale {
namespace {

double file_duration_seconds(const AVFormatContext* ctx, const AVStream* audio) {
    double seconds = 0.0;
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) seconds = heard_duration(ctx) / 1e6;
    // A container's account above 20000 s is not trusted; the stream's own is.
    if ((seconds <= 0.0 || seconds > 20000.0) && audio && audio->duration != AV_NOPTS_VALUE &&
        audio->duration > 0)
        seconds = audio->duration * av_q2d(audio->time_base);
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

// Presentation time of `pkt` in ms on the file's time line; when the packet has
// no timestamp, the seek target (which is all that is known).
double packet_time_ms(const PlayerState& ps, const AVPacket* pkt) {
    const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE) return ps.seek_target_seconds.load() * 1000.0 + ps.start_ms;
    return std::trunc(static_cast<double>(ts) * 1000.0 * av_q2d(ps.audio_time_base));
}

}  // namespace

int stream_open(PlayerState& ps) {
    ps.eof = 0;
    ps.audio_queue.init();
    ps.audio_stream_index = -1;

    int ret = open_input_file(ps.file_name.data(), ps.format_context, &ps.interrupt);
    if (ret < 0) return ret;
    AVFormatContext* ctx = ps.format_context.get();
    av_dump_format(ctx, 0, ps.file_name.data(), 0);
    ret = read_stream_info(ctx);
    if (ret < 0) {
        ps.format_context.reset();
        return ret;
    }

    int decoder_result = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            ps.audio_stream_index < 0)
            decoder_result = open_audio_decoder(ps, static_cast<int>(i));
    }

    const AVStream* audio =
        ps.audio_stream_index >= 0 ? ctx->streams[ps.audio_stream_index] : nullptr;
    ps.audio_time_base = audio ? audio->time_base : AVRational{0, 1};
    ps.start_ms = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time / 1000.0 : 0.0;
    ps.duration_seconds = file_duration_seconds(ctx, audio);

    ps.packet.reset(av_packet_alloc());
    ps.decode_frame.reset(av_frame_alloc());
    ps.sample_fifo.reset(
        av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, kOutputChannels, kFifoInitialFrames));
    if (!ps.packet || !ps.decode_frame || !ps.sample_fifo) {
        ps.format_context.reset();
        return AVERROR(ENOMEM);
    }
    return decoder_result;
}

void do_pending_seek(PlayerState& ps) {
    // Taking the request before reading the target: a later request that
    // arrives meanwhile is carried out on the next pass, so the last one wins.
    if (ps.seek_request.exchange(0) != 1) return;
    AVFormatContext* ctx = ps.format_context.get();
    const double target_seconds = ps.seek_target_seconds.load();
    std::int64_t target = static_cast<std::int64_t>(std::max(0.0, target_seconds) * 1e6);
    if (ctx->start_time != AV_NOPTS_VALUE) target += ctx->start_time;

    // The landing point may not lie past the target.
    index_mpeg_audio_seek(ctx, target);
    const int ret =
        avformat_seek_file(ctx, -1, std::numeric_limits<std::int64_t>::min(), target, target, 0);
    if (ret >= 0 && ps.audio_stream_index >= 0) {
        std::lock_guard<std::mutex> g(ps.fifo_lock);
        ps.pending_flushes.fetch_sub(ps.audio_queue.flush());
        if (ps.audio_queue.put_flush_marker() == 0) ps.pending_flushes.fetch_add(1);
        av_audio_fifo_reset(ps.sample_fifo.get());
        ps.audio_drained = 0;
    }
    ps.eof = 0;
    ps.clock_resync = 1;
    ps.pause_state = kPlaying;
}

int read_thread(PlayerState& ps) {
    if (ps.audio_stream_index >= 0) {
        std::lock_guard<std::mutex> g(ps.fifo_lock);
        ps.pending_flushes.fetch_add(1);
        ps.audio_queue.start();
    }
    ps.clock_ms = ps.start_ms;

    AVPacket* pkt = ps.packet.get();
    int ret = 0;
    while (!ps.quit) {
        do_pending_seek(ps);
        if (!ps.format_context) return -1;
        if (ps.audio_stream_index >= 0) {
            const double queued = ps.audio_queue.duration() * av_q2d(ps.audio_time_base);
            if (queued >= kQueueSecondsMax || ps.audio_queue.bytes() >= kQueueBytesMax) {
                nap(ps, 40, true);
                continue;
            }
        }
        // At the end of the file (or after a read error) reading waits for a
        // seek; a retry could append packets after the end was announced.
        if (ps.eof) {
            nap(ps, 80, true);
            continue;
        }
        ret = av_read_frame(ps.format_context.get(), pkt);
        if (ret < 0) {
            ps.eof = 1;
            continue;
        }
        if (pkt->stream_index == ps.audio_stream_index) {
            // The clock is set before the packet is queued, so no sample of it
            // can reach the device before the clock says where it lies.
            if (ps.clock_resync.exchange(0) == 1) ps.clock_ms = packet_time_ms(ps, pkt);
            ps.audio_queue.put(pkt);
        } else {
            av_packet_unref(pkt);
        }
    }
    return ret;
}

}  // namespace tonvale
