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

}  // namespace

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
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == output_format(params.format).sample_format) enc->sample_fmt = *f;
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

bool encoder_takes(const EncodeParams& params) {
    const OutputFormatInfo& format = output_format(params.format);
    if (!output_format_available(format)) {
        std::fprintf(stderr,
                     "tonvale-cli: --format '%s': this FFmpeg has no %s encoder (%s), so it "
                     "cannot write %s\n",
                     format.name, format.label, format.encoder, format.extension);
        return false;
    }
    // A format with listed bit rates asks its encoder below, which names the
    // rates it has at the chosen sample rate.
    const int bit_rate = format.listed_bit_rates_only ? 0 : params.bit_rate;
    const SettingsProblem problem =
        output_settings_problem(format, bit_rate, params.sample_rate, params.channels);
    if (!problem.ok()) {
        using What = SettingsProblem::What;
        const char* option = problem.what == What::SampleRate ? "--sample-rate"
                             : problem.what == What::Channels ? "--channels"
                                                              : "--bitrate";
        const int value = problem.what == What::SampleRate ? params.sample_rate
                          : problem.what == What::Channels ? params.channels
                                                           : params.bit_rate;
        std::fprintf(stderr, "tonvale-cli: %s '%d': %s\n", option, value, problem.text.c_str());
        return false;
    }
    if (!format.listed_bit_rates_only) return true;
    const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder);
    const int codec_id = codec ? codec->id : AV_CODEC_ID_NONE;
    const int written = written_bit_rate(codec_id, params);
    if (written == 0 || written == params.bit_rate) return true;
    std::fprintf(stderr,
                 "tonvale-cli: --bitrate '%d': the %s encoder would write %d instead; at %d Hz "
                 "it takes %s\n",
                 params.bit_rate, format.label, written, params.sample_rate,
                 joined(encoder_bit_rates(codec_id, params), true).c_str());
    return false;
}

const OutputFormatInfo* format_option(const std::string& name, bool copy_too) {
    if (name.empty()) return &output_format(kDefaultOutputFormat);
    const OutputFormatInfo* format = find_output_format(name);
    if (!format)
        std::fprintf(stderr, "tonvale-cli: --format '%s': no such output format; it takes %s%s\n",
                     name.c_str(), copy_too ? "copy, " : "", output_format_names(", ").c_str());
    return format;
}

CLI::Validator non_empty_format() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return text.empty() ? "no output format given; it takes " + output_format_names(", ")
                                : std::string();
        },
        "");
}

std::string bit_rate_help(bool any_format) {
    const auto& d = output_format(kDefaultOutputFormat);
    const std::string rate = std::to_string(d.default_bit_rate / 1000) + "k";
    if (!any_format) return std::string(d.label) + " bit rate in bit/s (default " + rate + ")";
    std::string lossless;
    for (const auto& f : output_formats())
        if (!f.has_bit_rate()) lossless += std::string(lossless.empty() ? "" : ", ") + f.name;
    return "Bit rate in bit/s (default " + rate + "; none for " + lossless + ")";
}

std::string sample_rate_help(bool any_format) {
    const auto& d = output_format(kDefaultOutputFormat);
    if (!any_format)
        return std::string(d.label) + " sample rate in Hz (default " +
               std::to_string(d.default_sample_rate) + ")";
    std::string text = "Sample rate in Hz (default " + std::to_string(d.default_sample_rate);
    for (const auto& f : output_formats())
        if (f.default_sample_rate != d.default_sample_rate)
            text += ", " + std::to_string(f.default_sample_rate) + " for " + f.name;
    return text + ")";
}

void add_reencode_options(CLI::App& app, const char* reencode_help, bool& reencode,
                          std::string& bit_rate, std::string& sample_rate, std::string* format) {
    CLI::Option* flag = app.add_flag("--reencode", reencode, reencode_help);
    if (format)
        app.add_option("-f,--format", *format,
                       "Output format: " + output_format_names() + " (default " +
                           output_format(kDefaultOutputFormat).name + ")")
            ->type_name("FORMAT")
            ->check(non_empty_format())
            ->needs(flag);
    app.add_option("-b,--bitrate", bit_rate, bit_rate_help(format != nullptr))
        ->type_name("BPS")
        ->needs(flag);
    app.add_option("-r,--sample-rate", sample_rate, sample_rate_help(format != nullptr))
        ->type_name("HZ")
        ->needs(flag);
}

std::optional<EncodeParams> encode_settings_option(const std::string& format_name,
                                                   const std::string& bit_rate,
                                                   const std::string& sample_rate, bool reencode) {
    const OutputFormatInfo* format = format_option(format_name);
    if (!format) return std::nullopt;
    EncodeParams params{format->default_bit_rate, format->default_sample_rate,
                        format->default_channels, format->id};
    // Both are read, so that each refusal is said.
    const auto bits = bit_rate.empty() ? params.bit_rate : count_option("--bitrate", bit_rate);
    const auto rate =
        sample_rate.empty() ? params.sample_rate : count_option("--sample-rate", sample_rate);
    if (!bits || !rate) return std::nullopt;
    params.bit_rate = *bits;
    params.sample_rate = *rate;
    if (reencode && !encoder_takes(params)) return std::nullopt;
    return params;
}

}  // namespace tonvale::cli
