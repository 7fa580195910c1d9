#pragma once
// Keeps decoded samples within what an encoder can take.
//
// A damaged input can decode to samples far outside full scale (or to NaN).
// Handed to the MP3 encoder those abort the whole program inside the
// library, so every frame is conditioned before it is encoded: NaN becomes
// silence and anything beyond kMaxSampleMagnitude is clipped to it. Normal
// audio, overshoots of a few dB included, passes unchanged.

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace tonvale {

inline constexpr double kMaxSampleMagnitude = 8.0;

// Conditions `samples` samples of every channel in `data` (planar: one plane
// per channel; packed: one plane of samples * channels). Integer formats are
// bounded by their type and left alone. Returns how many samples changed.
std::int64_t tame_samples(std::uint8_t* const* data, int channels, int samples,
                          AVSampleFormat format);

}  // namespace tonvale
