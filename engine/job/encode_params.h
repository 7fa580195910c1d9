#pragma once
// What a re-encoding job encodes to. The window copies its output format
// records into one of these; the command line fills it from its options.

#include "engine/output/output_formats.h"

namespace tonvale {

struct EncodeParams {
    int bit_rate = 128000;    // bit/s; ignored by the lossless formats
    int sample_rate = 44100;  // Hz
    int channels = 2;         // the default layout for the count is used
    // A row of output_formats().
    OutputFormatId format = kDefaultOutputFormat;
};

}  // namespace tonvale
