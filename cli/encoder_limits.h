#pragma once
// What an output format can write: the sample rates, channel counts and bit
// rates of its row in engine/output/output_formats.h, and for MP3 the bit rate the
// encoder itself really writes, so that a value it would quietly change
// (libmp3lame picks the nearest bit rate it has) is refused instead, with the
// list of values it takes.

#include <optional>
#include <string>
#include <vector>

#include "engine/job/encode_params.h"
#include "engine/output/output_formats.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace tonvale::cli {

// Checks `params` against its output format's row (encoder present, sample
// rate, channels, bit rate) and, for a format with listed bit rates, against
// the encoder itself; on a value it cannot take exactly, prints a line naming
// the option and what it takes, and returns false.
bool encoder_takes(const EncodeParams& params);

// The row named by --format ("" gives the default, MP3); nullptr after a
// refusal (printed) of a name no row has.
// `copy_too`: the refusal lists "copy" as well (merge takes it).
const OutputFormatInfo* format_option(const std::string& name, bool copy_too = false);

// The re-encoding settings of a cut or split from its --format, --bitrate
// and --sample-rate texts (empty: the format's defaults; always stereo).
// With `reencode` they are checked against the encoder too. nullopt after a
// refusal (printed).
std::optional<EncodeParams> encode_settings_option(const std::string& format,
                                                   const std::string& bit_rate,
                                                   const std::string& sample_rate, bool reencode);

// Adds --reencode (with `reencode_help`) and the -b/--bitrate,
// -r/--sample-rate and (when `format` is given) -f/--format texts that need
// it, for encode_settings_option().
void add_reencode_options(CLI::App& app, const char* reencode_help, bool& reencode,
                          std::string& bit_rate, std::string& sample_rate,
                          std::string* format = nullptr);

// Refuses an empty --format text (an omitted option gives the default).
CLI::Validator non_empty_format();

// Help text of -b/--bitrate and -r/--sample-rate, from the table: for a
// command with --format (`any_format`) or for the default format only.
std::string bit_rate_help(bool any_format);
std::string sample_rate_help(bool any_format);

}  // namespace tonvale::cli
