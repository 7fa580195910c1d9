#pragma once
// The formats a re-encoding job can write: one table read by the worker, the
// launch checks, the dialogs, the window and the command line. A new format
// is one more row here.

#include <span>
#include <string>
#include <string_view>

namespace tonvale {

enum class OutputFormatId : int { Mp3 = 0, M4a = 1, Opus = 2, Flac = 3, Wav = 4 };

struct OutputFormatInfo {
    OutputFormatId id;
    const char* name;       // on the command line and in setting.ini: "mp3"
    const char* label;      // shown in lists: "MP3"
    const char* extension;  // of the output file, "." included
    const char* muxer;      // FFmpeg muxer name
    const char* encoder;    // FFmpeg encoder name
    // Encoder for inputs of more than 16 bits (lossless formats); nullptr:
    // `encoder` serves every input.
    const char* deep_encoder;
    int sample_format;                  // preferred AVSampleFormat; -1: the encoder's first
    int deep_sample_format;             // for deep inputs; -1: as sample_format
    std::span<const int> sample_rates;  // ascending; the only rates written
    // Bit rates offered in lists (ascending; empty: lossless, no bit rate).
    std::span<const int> bit_rates;
    int min_bit_rate;  // bit/s accepted from the command line (0 with no bit rate)
    int max_bit_rate;
    // Only the listed bit rates exist (the encoder would pick the nearest).
    bool listed_bit_rates_only;
    int min_channels;
    int max_channels;
    int default_bit_rate;
    int default_sample_rate;
    int default_channels;

    bool has_bit_rate() const { return !bit_rates.empty(); }
    bool takes_sample_rate(int rate) const;
    bool takes_channels(int count) const { return count >= min_channels && count <= max_channels; }
};

// Every row, MP3 first.
std::span<const OutputFormatInfo> output_formats();
const OutputFormatInfo& output_format(OutputFormatId id);
// MP3 with 128 kbit/s, 44100 Hz, stereo: what a re-encoding job writes when
// nothing else is chosen.
inline constexpr OutputFormatId kDefaultOutputFormat = OutputFormatId::Mp3;
// The row named `name` (case ignored); nullptr when none is.
const OutputFormatInfo* find_output_format(std::string_view name);
// The names joined with "|", for help texts and refusals: "mp3|m4a|...".
std::string output_format_names(const char* separator = "|");
// Whether this FFmpeg build has the format's encoder and muxer.
bool output_format_available(const OutputFormatInfo& format);

// Bits per sample above which a lossless output keeps 24 bits.
inline constexpr int kDeepInputBits = 16;

// The first of `bit_rate`, `sample_rate`, `channels` that does not suit
// `format`, with an English sentence saying what the format takes. A bit
// rate of 0 stands for "none given" and suits every format.
struct SettingsProblem {
    enum class What { None, SampleRate, Channels, BitRate } what = What::None;
    std::string text;  // "MP3 takes 8000, 11025, ... Hz"
    bool ok() const { return what == What::None; }
};
SettingsProblem output_settings_problem(const OutputFormatInfo& format, int bit_rate,
                                        int sample_rate, int channels);

}  // namespace tonvale
