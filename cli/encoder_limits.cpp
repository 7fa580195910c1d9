#include "cli/encoder_limits.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

#include "cli/options.h"
#include "engine/av_ptr.h"

namespace tonvale::cli {
namespace {

std::string joined(const std::vector<int>& values, bool in_k) {
    std::string out;
    for (const int v : values) {
        if (!out.empty()) out += ", ";
        out += in_k && v % 1000 == 0 ? std::to_string(v / 1000) + "k" : std::to_string(v);
    }
    return out;
}

const char* codec_label(int codec_id) {
    return codec_id == AV_CODEC_ID_MP3 ? "MP3" : avcodec_get_name(static_cast<AVCodecID>(codec_id));
}

}  // namespace

std::vector<int> encoder_sample_rates(int codec_id) {
    std::vector<int> rates;
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(codec_id));
    for (const int* r = codec ? codec->supported_samplerates : nullptr; r && *r; ++r)
        rates.push_back(*r);
    std::sort(rates.begin(), rates.end());
    return rates;
}

std::vector<int> encoder_channel_counts(int codec_id) {
    std::set<int> counts;
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(codec_id));
    for (const AVChannelLayout* l = codec ? codec->ch_layouts : nullptr; l && l->nb_channels; ++l)
        counts.insert(l->nb_channels);
    return {counts.begin(), counts.end()};
}

int written_bit_rate(int codec_id, const EncodeParams& params) {
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(codec_id));
    const AVCodec* reader = avcodec_find_decoder(static_cast<AVCodecID>(codec_id));
    if (!codec || !reader || params.sample_rate <= 0 || params.channels <= 0) return 0;
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    CodecContextPtr dec(avcodec_alloc_context3(reader));
    FramePtr frame(av_frame_alloc());
    FramePtr decoded(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!enc || !dec || !frame || !decoded || !packet) return 0;
    // Set up as the conversion worker sets it up.
    enc->sample_rate = params.sample_rate;
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    if (codec_id == AV_CODEC_ID_AAC || codec_id == AV_CODEC_ID_MP3)
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->time_base = AVRational{1, params.sample_rate};
    enc->bit_rate = params.bit_rate;
    av_channel_layout_default(&enc->ch_layout, params.channels);
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) return 0;
    dec->bit_rate = 0;
    if (avcodec_open2(dec.get(), reader, nullptr) < 0) return 0;

    frame->nb_samples = enc->frame_size > 0 ? enc->frame_size : 1152;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
        return 0;
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                           enc->sample_fmt);
    if (avcodec_send_frame(enc.get(), frame.get()) < 0 ||
        avcodec_send_frame(enc.get(), nullptr) < 0)
        return 0;
    while (avcodec_receive_packet(enc.get(), packet.get()) == 0) {
        const int sent = avcodec_send_packet(dec.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0) continue;
        if (avcodec_receive_frame(dec.get(), decoded.get()) == 0)
            return dec->bit_rate > 0 && dec->bit_rate <= INT32_MAX ? static_cast<int>(dec->bit_rate)
                                                                   : 0;
    }
    return 0;
}

std::vector<int> encoder_bit_rates(int codec_id, const EncodeParams& params) {
    std::set<int> rates;
    for (int k = 8; k <= 640; k += 8) {
        EncodeParams asked = params;
        asked.bit_rate = k * 1000;
        if (const int written = written_bit_rate(codec_id, asked); written > 0)
            rates.insert(written);
    }
    return {rates.begin(), rates.end()};
}

bool encoder_takes(int codec_id, const EncodeParams& params) {
    const char* label = codec_label(codec_id);
    const auto rates = encoder_sample_rates(codec_id);
    if (!rates.empty() &&
        std::find(rates.begin(), rates.end(), params.sample_rate) == rates.end()) {
        std::fprintf(stderr,
                     "tonvale-cli: --sample-rate '%d': the %s encoder cannot write it; it takes "
                     "%s\n",
                     params.sample_rate, label, joined(rates, false).c_str());
        return false;
    }
    const auto counts = encoder_channel_counts(codec_id);
    if (!counts.empty() &&
        std::find(counts.begin(), counts.end(), params.channels) == counts.end()) {
        std::fprintf(stderr,
                     "tonvale-cli: --channels '%d': the %s encoder cannot write it; it takes %s\n",
                     params.channels, label, joined(counts, false).c_str());
        return false;
    }
    const int written = written_bit_rate(codec_id, params);
    if (written == 0 || written == params.bit_rate) return true;
    std::fprintf(stderr,
                 "tonvale-cli: --bitrate '%d': the %s encoder would write %d instead; at %d Hz "
                 "it takes %s\n",
                 params.bit_rate, label, written, params.sample_rate,
                 joined(encoder_bit_rates(codec_id, params), true).c_str());
    return false;
}

void add_mp3_options(CLI::App& app, const char* reencode_help, bool& reencode,
                     std::string& bit_rate, std::string& sample_rate) {
    CLI::Option* flag = app.add_flag("--reencode", reencode, reencode_help);
    app.add_option("-b,--bitrate", bit_rate, "MP3 bit rate in bit/s (default 128k)")
        ->type_name("BPS")
        ->needs(flag);
    app.add_option("-r,--sample-rate", sample_rate, "MP3 sample rate in Hz (default 44100)")
        ->type_name("HZ")
        ->needs(flag);
}

std::optional<EncodeParams> mp3_settings_option(const std::string& bit_rate,
                                                const std::string& sample_rate, bool reencode) {
    EncodeParams params{128000, 44100, 2};
    // Both are read, so that each refusal is said.
    const auto bits = bit_rate.empty() ? params.bit_rate : count_option("--bitrate", bit_rate);
    const auto rate =
        sample_rate.empty() ? params.sample_rate : count_option("--sample-rate", sample_rate);
    if (!bits || !rate) return std::nullopt;
    params.bit_rate = *bits;
    params.sample_rate = *rate;
    if (reencode && !encoder_takes(AV_CODEC_ID_MP3, params)) return std::nullopt;
    return params;
}

}  // namespace tonvale::cli
