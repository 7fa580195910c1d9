/*
 * Holds the table of output formats and answers questions from it: finding a row by id or name,
 * whether the FFmpeg in use can write it, and whether chosen settings fit. Each answer is derived
 * from the rows, so limits and refusal texts follow the table when it changes. The table is
 * constant, and the references and pointers handed out lead into it, so they stay valid while the
 * program runs.
 */
#include "engine/output/output_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

namespace tonvale {
namespace {

// Sample rates are matched exactly: one that is not listed is refused, never rounded to a
// neighbour.
constexpr std::array kMp3Rates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// For MP3 this list is the rule: 100000 is refused although it lies between 96000 and 112000.
constexpr std::array kMp3BitRates{8000,   16000,  24000,  32000,  40000,  48000,
                                  56000,  64000,  80000,  96000,  112000, 128000,
                                  144000, 160000, 192000, 224000, 256000, 320000};
constexpr std::array kAacRates{8000,  11025, 12000, 16000, 22050, 24000,
                               32000, 44100, 48000, 64000, 88200, 96000};
// For AAC the list does not limit what is accepted; the row's range does, so 100000 passes here.
// The Opus list works the same way.
constexpr std::array kAacBitRates{32000,  48000,  64000,  96000, 128000,
                                  160000, 192000, 256000, 320000};
// libopus encodes at these rates only; everything else is resampled to one.
constexpr std::array kOpusRates{8000, 12000, 16000, 24000, 48000};
constexpr std::array kOpusBitRates{32000, 48000, 64000, 96000, 128000, 160000, 192000, 256000};
// Shared by FLAC and WAV, whose rows have an empty bit rate list and zero limits.
constexpr std::array kLosslessRates{8000,  11025, 16000, 22050,  32000, 44100,
                                    48000, 88200, 96000, 176400, 192000};

// The fields are filled by position, so a new field in the struct has to be placed in each row.
// The order matters too: the first row is what output_format() falls back to, and names are listed
// in this order. For deeper samples WAV names a second encoder (pcm_s24le, fed with S32), while
// FLAC has only a second sample format and no second encoder; the lossy rows have neither (null
// and -1).
const std::array kFormats{
    OutputFormatInfo{OutputFormatId::Mp3, "mp3", "MP3", ".mp3", "mp3", "libmp3lame", nullptr,
                     AV_SAMPLE_FMT_FLTP, -1, kMp3Rates, kMp3BitRates, 8000, 320000, true, 1, 2,
                     128000, 44100, 2},
    OutputFormatInfo{OutputFormatId::M4a, "m4a", "AAC (.m4a)", ".m4a", "ipod", "aac", nullptr,
                     AV_SAMPLE_FMT_FLTP, -1, kAacRates, kAacBitRates, 16000, 512000, false, 1, 8,
                     128000, 44100, 2},
    OutputFormatInfo{OutputFormatId::Opus, "opus", "Opus", ".opus", "opus", "libopus", nullptr,
                     AV_SAMPLE_FMT_FLT, -1, kOpusRates, kOpusBitRates, 6000, 510000, false, 1, 8,
                     128000, 48000, 2},
    OutputFormatInfo{OutputFormatId::Flac,
                     "flac",
                     "FLAC",
                     ".flac",
                     "flac",
                     "flac",
                     nullptr,
                     AV_SAMPLE_FMT_S16,
                     AV_SAMPLE_FMT_S32,
                     kLosslessRates,
                     {},
                     0,
                     0,
                     false,
                     1,
                     8,
                     0,
                     44100,
                     2},
    OutputFormatInfo{OutputFormatId::Wav,
                     "wav",
                     "WAV",
                     ".wav",
                     "wav",
                     "pcm_s16le",
                     "pcm_s24le",
                     AV_SAMPLE_FMT_S16,
                     AV_SAMPLE_FMT_S32,
                     kLosslessRates,
                     {},
                     0,
                     0,
                     false,
                     1,
                     8,
                     0,
                     44100,
                     2},
};

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // Given both ends, std::equal also compares the lengths, so "mp" does not match "mp3". The
    // casts are needed because tolower() is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string joined(std::span<const int> values) {
    std::string out;
    for (const int v : values) {
        if (!out.empty()) out += ", ";
        out += std::to_string(v);
    }
    return out;
}

}  // namespace

bool OutputFormatInfo::takes_sample_rate(int rate) const {
    return std::find(sample_rates.begin(), sample_rates.end(), rate) != sample_rates.end();
}

std::span<const OutputFormatInfo> output_formats() { return kFormats; }

const OutputFormatInfo& output_format(OutputFormatId id) {
    for (const auto& f : kFormats)
        if (f.id == id) return f;
    // An id without a row gets the MP3 row, so the reference is valid for any input.
    return kFormats[0];
}

// Compares with the short name, not the label: "M4A" finds its row, "aac" gives null.
const OutputFormatInfo* find_output_format(std::string_view name) {
    for (const auto& f : kFormats)
        if (same_ignoring_case(name, f.name)) return &f;
    return nullptr;
}

std::string output_format_names(const char* separator) {
    std::string out;
    for (const auto& f : kFormats) {
        if (!out.empty()) out += separator;
        out += f.name;
    }
    return out;
}

// libmp3lame and libopus are external libraries that an FFmpeg build may lack. A row with a second
// encoder needs both, so WAV counts as available only when the 16-bit and the 24-bit encoder are
// there.
bool output_format_available(const OutputFormatInfo& format) {
    if (!avcodec_find_encoder_by_name(format.encoder)) return false;
    if (format.deep_encoder && !avcodec_find_encoder_by_name(format.deep_encoder)) return false;
    return av_guess_format(format.muxer, nullptr, nullptr) != nullptr;
}

// Reports the first problem only, tested in the order sample rate, channels, bit rate; an empty
// result means that the settings fit.
SettingsProblem output_settings_problem(const OutputFormatInfo& format, int bit_rate,
                                        int sample_rate, int channels) {
    using What = SettingsProblem::What;
    const std::string label = format.label;
    if (!format.takes_sample_rate(sample_rate))
        return {What::SampleRate, label + " takes " + joined(format.sample_rates) + " Hz"};
    if (!format.takes_channels(channels)) {
        std::vector<int> counts;
        // Writes the range out as a list: MP3 with 1 to 2 gives "MP3 takes 1, 2 channels".
        for (int n = format.min_channels; n <= format.max_channels; ++n) counts.push_back(n);
        return {What::Channels, label + " takes " + joined(counts) + " channels"};
    }
    // 0 stands for no bit rate asked and passes for every format. It has to come before the
    // lossless test, which refuses any other value.
    if (bit_rate == 0) return {};
    if (!format.has_bit_rate())
        return {What::BitRate, label + " is lossless and takes no bit rate"};
    if (format.listed_bit_rates_only) {
        if (std::find(format.bit_rates.begin(), format.bit_rates.end(), bit_rate) ==
            format.bit_rates.end())
            return {What::BitRate, label + " takes " + joined(format.bit_rates) + " bit/s"};
    } else if (bit_rate < format.min_bit_rate || bit_rate > format.max_bit_rate) {
        // Both limits are themselves accepted: AAC takes 16000 and refuses 15999 with "AAC (.m4a)
        // takes 16000 to 512000 bit/s".
        return {What::BitRate, label + " takes " + std::to_string(format.min_bit_rate) + " to " +
                                   std::to_string(format.max_bit_rate) + " bit/s"};
    }
    return {};
}

}  // namespace tonvale
