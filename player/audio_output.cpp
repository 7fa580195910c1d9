// Decoder setup, the audio thread (packets to samples) and the device side
// (SDL's callback: samples to the device, the clock, the end of playback).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/player_state.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace tonvale {
namespace {

const AVChannelLayout kStereo = AV_CHANNEL_LAYOUT_STEREO;

int fifo_frames(PlayerState& ps) {
    std::lock_guard<std::mutex> g(ps.fifo_lock);
    return av_audio_fifo_size(ps.sample_fifo.get());
}

// Appends the converted samples of `out` to the FIFO, unless a seek asked
// since they were decoded (a flush marker is still pending): those belong to
// the old position and are dropped.
void append_to_fifo(PlayerState& ps, AVFrame* out) {
    if (out->nb_samples <= 0) return;
    std::lock_guard<std::mutex> g(ps.fifo_lock);
    if (ps.pending_flushes.load() != 0) return;
    av_audio_fifo_write(ps.sample_fifo.get(), reinterpret_cast<void**>(out->extended_data),
                        out->nb_samples);
}

// Converts `in` (null: what the resampler still holds) to the output format
// and appends it to the FIFO.
void convert_and_append(PlayerState& ps, AVFrame* in, AVFrame* out) {
    SwrContext* swr = ps.resampler.get();
    if (!in && !swr_is_initialized(swr)) return;
    if (in && in->ch_layout.nb_channels > 0 && in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = in->ch_layout.nb_channels;
        av_channel_layout_uninit(&in->ch_layout);
        av_channel_layout_default(&in->ch_layout, n);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        av_frame_unref(out);
        av_channel_layout_copy(&out->ch_layout, &kStereo);
        out->format = AV_SAMPLE_FMT_S16;
        out->sample_rate = kOutputRate;
        const int ret = swr_convert_frame(swr, out, in);
        if (ret == AVERROR_INPUT_CHANGED) {
            // A new rate or layout in mid-stream: start the resampler afresh.
            swr_close(swr);
            continue;
        }
        if (ret >= 0) append_to_fifo(ps, out);
        break;
    }
    av_frame_unref(out);
}

// Sends `pkt` (null: end of stream) and converts every frame that comes out.
void decode(PlayerState& ps, const AVPacket* pkt, AVFrame* out) {
    AVCodecContext* dec = ps.decoder_context.get();
    if (avcodec_send_packet(dec, pkt) < 0) return;  // a refused packet is skipped
    AVFrame* frame = ps.decode_frame.get();
    while (!ps.quit && avcodec_receive_frame(dec, frame) >= 0) {
        convert_and_append(ps, frame, out);
        av_frame_unref(frame);
    }
}

}  // namespace

int open_audio_decoder(PlayerState& ps, int stream_index) {
    const AVStream* st = ps.format_context->streams[stream_index];
    ps.audio_stream_index = stream_index;
    int ret = open_stream_decoder(st, ps.decoder_context);
    if (ret >= 0 && !ps.decoder_context) ret = AVERROR_DECODER_NOT_FOUND;
    if (st->codecpar->ch_layout.nb_channels == 0) {
        ps.audio_stream_index = -1;
        ps.decoder_context.reset();
        return ret;
    }
    if (ret < 0) {
        // The stream stays chosen: nothing decodes, and the playback ends
        // when the file has been read.
        ps.decoder_context.reset();
        return ret;
    }
    const AVCodecContext* dec = ps.decoder_context.get();
    AVChannelLayout in_layout{};
    av_channel_layout_default(&in_layout, dec->ch_layout.nb_channels);
    if (in_layout.nb_channels == 0) av_channel_layout_copy(&in_layout, &kStereo);
    SwrContext* swr = nullptr;
    AVChannelLayout out_layout = kStereo;
    // The first conversion reconfigures it from the frames it is given.
    swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_S16, kOutputRate, &in_layout,
                        dec->sample_fmt, dec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    ps.resampler.reset(swr ? swr : swr_alloc());
    if (!ps.resampler) {
        ps.decoder_context.reset();
        return AVERROR(ENOMEM);
    }
    return ret;
}

int audio_open(PlayerState& ps) {
    if (ps.audio_stream_index < 0) return 0;  // no audio: no device
    std::lock_guard<std::mutex> sdl(sdl_lifecycle_lock());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (SDL_WasInit(0) == 0) SDL_Quit();  // what the failed start left behind
        return AVERROR(EIO);
    }
    ps.sdl_audio_up = true;
    return 0;
}

// The device is opened only when the first buffer of samples is ready: its
// first callback then comes at once and hands them over, instead of a whole
// device buffer of silence first.
void open_device(PlayerState& ps) {
    if (ps.quit || ps.device_opening.exchange(1) != 0) return;
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16LSB;
    want.channels = kOutputChannels;
    want.silence = 0;
    want.samples = kDeviceBufferFrames;
    want.callback = audio_callback;
    want.userdata = &ps;
    // No changes allowed: SDL converts when the hardware differs, so the
    // callback always fills the format above.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &ps.obtained_spec, 0);
    if (id == 0) {
        if (ps.owner) ps.owner->open_result = AVERROR(EIO);
        finish_playback(ps, true);
        return;
    }
    ps.device_id = id;
    SDL_PauseAudioDevice(id, 0);
}

int audio_thread(PlayerState& ps) {
    PacketPtr pkt(av_packet_alloc());
    FramePtr out(av_frame_alloc());
    if (!pkt || !out) {
        finish_playback(ps, true);
        return AVERROR(ENOMEM);
    }
    bool decoder_at_end = false;  // sent the end of stream since the last flush marker
    while (!ps.quit) {
        if (ps.pause_state == kPaused) {
            nap(ps, 10);
            continue;
        }
        if (!ps.sample_fifo) return -1;
        if (fifo_frames(ps) >= kFifoSecondsMax * kOutputRate) {
            nap(ps, 30);
            continue;
        }
        // eof is read before the queue: when it was set and the queue is then
        // found empty, every packet before the end has been taken.
        const bool at_eof = ps.eof == 1;
        bool flush_marker = false;
        const int got = ps.audio_queue.get(pkt.get(), &flush_marker, 30);
        if (got < 0) {
            nap(ps, 30);
            continue;
        }
        if (got == 0) {
            if (at_eof && !decoder_at_end) {
                decoder_at_end = true;
                if (ps.decoder_context) decode(ps, nullptr, out.get());
                if (ps.decoder_context) convert_and_append(ps, nullptr, out.get());
                {
                    std::lock_guard<std::mutex> g(ps.fifo_lock);
                    if (ps.pending_flushes.load() == 0) ps.audio_drained = 1;
                }
                open_device(ps);
            }
            continue;
        }
        if (flush_marker) {
            if (ps.decoder_context) {
                avcodec_flush_buffers(ps.decoder_context.get());
                swr_close(ps.resampler.get());  // drops what it held from before
            }
            decoder_at_end = false;
            std::lock_guard<std::mutex> g(ps.fifo_lock);
            ps.pending_flushes.fetch_sub(1);
            continue;
        }
        if (ps.decoder_context) {
            decode(ps, pkt.get(), out.get());
            if (fifo_frames(ps) >= kDeviceBufferFrames) open_device(ps);
        }
        av_packet_unref(pkt.get());
    }
    return 0;
}

void audio_callback(void* user_data, Uint8* stream, int len) {
    auto& ps = *static_cast<PlayerState*>(user_data);
    std::memset(stream, 0, static_cast<std::size_t>(len));  // silence of signed 16-bit
    if (!ps.sample_fifo || ps.pause_state == kPaused) return;

    int wanted = len / kOutputFrameBytes;
    const double stop_at_ms = ps.stop_at_ms.load();
    const double position_ms = ps.clock_ms.load() - ps.start_ms;
    bool limit_reached = false;
    bool ran_out = false;
    int got = 0;
    {
        std::lock_guard<std::mutex> g(ps.fifo_lock);
        AVAudioFifo* fifo = ps.sample_fifo.get();
        const int available = av_audio_fifo_size(fifo);
        // Samples in the FIFO were decoded after the clock was last set, so
        // the limit is judged only when there are some.
        if (stop_at_ms >= 0.0 && available > 0) {
            const double room = std::floor((stop_at_ms - position_ms) * kOutputRate / 1000.0);
            if (room <= 0.0) limit_reached = true;
            wanted = static_cast<int>(std::clamp(room, 0.0, static_cast<double>(wanted)));
        }
        if (wanted > 0 && available > 0) {
            void* dst = stream;
            got = std::max(0, av_audio_fifo_read(fifo, &dst, wanted));
        }
        ran_out = ps.audio_drained == 1 && av_audio_fifo_size(fifo) <= 0;
    }
    if (got > 0) {
        const double clock =
            ps.clock_ms.fetch_add(got * 1000.0 / kOutputRate) + got * 1000.0 / kOutputRate;
        if (ps.owner) ps.owner->playback_position_ms = clock - ps.start_ms;
    }
    if (limit_reached || ran_out) finish_playback(ps, true);
}

}  // namespace tonvale
