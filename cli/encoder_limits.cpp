/*
 * Turns the typed format, bit rate and sample rate into EncodeParams that the encoder accepts, and
 * supplies the matching options and help texts. encode_settings_option finds the format, starts
 * from its defaults, puts the typed values over them and, for a re-encode, has encoder_takes check
 * the result. Refusals found after parsing are printed to stderr where they arise, and the caller
 * gets just a null, empty or false result, so it should not print a second message. The help texts
 * are built from the output format table and follow changes made to it.
 */
#include "cli/encoder_limits.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "engine/output/encoder_rates.h"

namespace tonvale::cli {
namespace {

// With in_k, whole thousands are shortened and other values stay as they are, so 128000 and 22050
// give "128k, 22050".
std::string joined(const std::vector<int>& values, bool in_k) {
    std::string out;
    for (const int v : values) {
        if (!out.empty()) out += ", ";
        out += in_k && v % 1000 == 0 ? std::to_string(v / 1000) + "k" : std::to_string(v);
    }
    return out;
}

}  // namespace

// Checks in order that the encoder exists, that the settings suit the format, and that a listed
// bit rate would be written unchanged. The first failure is printed and ends the check.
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
        // Names the option to blame; whatever is not the sample rate or the channels is put down
        // to the bit rate.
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
    const int written = written_bit_rate(params);
    // A result of 0 gives nothing to compare with and passes. Otherwise the rates must be equal:
    // if 100000 is asked and the encoder would write 96000, the request is refused rather than
    // quietly changed.
    if (written == 0 || written == params.bit_rate) return true;
    std::fprintf(stderr,
                 "tonvale-cli: --bitrate '%d': the %s encoder would write %d instead; at %d Hz "
                 "it takes %s\n",
                 params.bit_rate, format.label, written, params.sample_rate,
                 joined(encoder_bit_rates(params), true).c_str());
    return false;
}

// An empty name means the default format; an unknown one is reported and gives null. copy_too just
// adds "copy" to the message, and that word has no case of its own here.
const OutputFormatInfo* format_option(const std::string& name, bool copy_too) {
    if (name.empty()) return &output_format(kDefaultOutputFormat);
    const OutputFormatInfo* format = find_output_format(name);
    if (!format)
        std::fprintf(stderr, "tonvale-cli: --format '%s': no such output format; it takes %s%s\n",
                     name.c_str(), copy_too ? "copy, " : "", output_format_names(", ").c_str());
    return format;
}

// CLI11 takes an empty string as acceptance and other text as the error. Without this check an
// explicit empty --format would pass as the default, because format_option reads an empty name
// that way.
CLI::Validator non_empty_format() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return text.empty() ? "no output format given; it takes " + output_format_names(", ")
                                : std::string();
        },
        "");
}

// Without a choice of format the text speaks of the default one alone; otherwise it also lists the
// formats that have no bit rate. The default is shown in thousands, so 192000 would read "192k".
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
    // Formats that share the default rate are left out, so the text names just the exceptions.
    for (const auto& f : output_formats())
        if (f.default_sample_rate != d.default_sample_rate)
            text += ", " + std::to_string(f.default_sample_rate) + " for " + f.name;
    return text + ")";
}

// The references are filled when CLI11 parses, so they must outlive that. A null `format` leaves
// out --format and narrows the help to the default format. Through needs(flag), using one of these
// options without --reencode is a parse error.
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
    // Channels have no option here, so the format's default stays in force.
    EncodeParams params{format->default_bit_rate, format->default_sample_rate,
                        format->default_channels, format->id};
    // Both are read, so that each refusal is said.
    const auto bits = bit_rate.empty() ? params.bit_rate : count_option("--bitrate", bit_rate);
    const auto rate =
        sample_rate.empty() ? params.sample_rate : count_option("--sample-rate", sample_rate);
    if (!bits || !rate) return std::nullopt;
    params.bit_rate = *bits;
    params.sample_rate = *rate;
    // A plain copy uses no encoder, so it must not fail because this FFmpeg lacks one.
    if (reencode && !encoder_takes(params)) return std::nullopt;
    return params;
}

}  // namespace tonvale::cli
