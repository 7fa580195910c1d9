#pragma once
// What an encoder can write, asked of the encoder itself, so that a value it
// would quietly change (libmp3lame picks the nearest bit rate it has) is
// refused instead, with the list of values it takes.

#include <optional>
#include <string>
#include <vector>

#include "engine/encode_params.h"

namespace CLI {
class App;
}

namespace tonvale::cli {

// The sample rates and channel counts the encoder lists (empty: any).
std::vector<int> encoder_sample_rates(int codec_id);
std::vector<int> encoder_channel_counts(int codec_id);

// The bit rate the encoder really writes when asked for params.bit_rate:
// one frame of silence is encoded and the matching decoder reads the rate
// back. 0 when the encoder cannot be opened with `params` or the decoder
// does not tell.
int written_bit_rate(int codec_id, const EncodeParams& params);

// Every bit rate the encoder writes at the params' sample rate and channel
// count, ascending (gathered from what it writes when asked for 8k, 16k, ...
// 640k).
std::vector<int> encoder_bit_rates(int codec_id, const EncodeParams& params);

// Checks `params` against the encoder; on a value it cannot take exactly,
// prints a line naming the option and what it takes, and returns false.
bool encoder_takes(int codec_id, const EncodeParams& params);

// The MP3 settings of a cut or split from its --bitrate and --sample-rate
// texts (empty: 128k, 44100 Hz; always stereo). With `reencode` they are
// checked against the encoder too. nullopt after a refusal (printed).
// Adds --reencode (with `reencode_help`) and the -b/--bitrate and
// -r/--sample-rate texts that need it, for mp3_settings_option().
void add_mp3_options(CLI::App& app, const char* reencode_help, bool& reencode,
                     std::string& bit_rate, std::string& sample_rate);

std::optional<EncodeParams> mp3_settings_option(const std::string& bit_rate,
                                                const std::string& sample_rate, bool reencode);

}  // namespace tonvale::cli
