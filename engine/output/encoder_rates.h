#pragma once
// The bit rates an encoder really writes. Some encoders quietly take the
// nearest rate they have (libmp3lame writes 32k when asked for 8k at
// 44.1 kHz), so a front end that must refuse a rate the encoder would change
// asks the encoder itself. Any thread; each call opens its own encoder.

#include <vector>

#include "engine/job/encode_params.h"

namespace tonvale {

// The bit rate the encoder of params.format really writes when asked for
// params.bit_rate: one frame of silence is encoded and the matching decoder
// reads the rate back. 0 when the encoder cannot be opened with `params` or
// the decoder does not tell.
int written_bit_rate(const EncodeParams& params);

// Every bit rate that encoder writes at the params' sample rate and channel
// count, ascending (gathered from what it writes when asked for 8k, 16k, ...
// 640k).
std::vector<int> encoder_bit_rates(const EncodeParams& params);

}  // namespace tonvale
