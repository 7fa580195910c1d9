/*
 * Runs a small trial through FFmpeg to learn which bit rate an encoder settles on. The encoder and
 * the decoder for its codec are opened side by side, silence goes in at one end, and the rate is
 * taken from the decoder once it has a frame out. The listing function repeats that trial over a
 * grid of asked rates and gathers the distinct answers. Nothing outlives a trial: contexts, frames
 * and packet are freed on each return.
 */
#include "engine/output/encoder_rates.h"

#include <cstdint>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

#include "engine/input/av_ptr.h"

namespace tonvale {

int written_bit_rate(const EncodeParams& params) {
    const AVCodec* codec = avcodec_find_encoder_by_name(output_format(params.format).encoder);
    const AVCodec* reader = codec ? avcodec_find_decoder(codec->id) : nullptr;
    if (!codec || !reader || params.sample_rate <= 0 || params.channels <= 0) return 0;
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    CodecContextPtr dec(avcodec_alloc_context3(reader));
    FramePtr frame(av_frame_alloc());
    FramePtr decoded(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!enc || !dec || !frame || !decoded || !packet) return 0;
    // Set up as the conversion worker sets it up.
    enc->sample_rate = params.sample_rate;
    // The encoder's first listed format is only the fallback; the loop below prefers the format
    // table's one when the encoder lists it.
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == output_format(params.format).sample_format) enc->sample_fmt = *f;
    enc->time_base = AVRational{1, params.sample_rate};
    enc->bit_rate = params.bit_rate;
    av_channel_layout_default(&enc->ch_layout, params.channels);
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) return 0;
    // A new context carries FFmpeg's default bit rate. Cleared here, a positive value later can
    // only come from the decoder.
    dec->bit_rate = 0;
    if (avcodec_open2(dec.get(), reader, nullptr) < 0) return 0;

    // frame_size is 0 for encoders that take any number of samples.
    frame->nb_samples = enc->frame_size > 0 ? enc->frame_size : 1152;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
        return 0;
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                           enc->sample_fmt);
    // The null frame drains the encoder; one that delays its output might give no packet for a
    // single frame.
    if (avcodec_send_frame(enc.get(), frame.get()) < 0 ||
        avcodec_send_frame(enc.get(), nullptr) < 0)
        return 0;
    while (avcodec_receive_packet(enc.get(), packet.get()) == 0) {
        const int sent = avcodec_send_packet(dec.get(), packet.get());
        av_packet_unref(packet.get());
        // A packet the decoder refuses, or that yields no frame yet, just moves the loop on to the
        // next.
        if (sent < 0) continue;
        if (avcodec_receive_frame(dec.get(), decoded.get()) == 0)
            return dec->bit_rate > 0 && dec->bit_rate <= INT32_MAX ? static_cast<int>(dec->bit_rate)
                                                                   : 0;
    }
    return 0;
}

std::vector<int> encoder_bit_rates(const EncodeParams& params) {
    std::set<int> rates;
    for (int k = 8; k <= 640; k += 8) {
        EncodeParams asked = params;
        asked.bit_rate = k * 1000;
        // The set sorts and drops repeats: at 44.1 kHz libmp3lame answers 32000 to both 8k and
        // 32k, which makes one entry. A failed trial gives 0 and is left out.
        if (const int written = written_bit_rate(asked); written > 0) rates.insert(written);
    }
    return {rates.begin(), rates.end()};
}

}  // namespace tonvale
