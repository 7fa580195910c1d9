/*
 * Clips float and double samples in place and counts the changes. tame_samples() works out the
 * buffer layout from the format, then runs tame() over each plane.
 */
#include "engine/input/sample_guard.h"

#include <cmath>

namespace tonvale {
namespace {

template <typename T>
std::int64_t tame(T* p, std::int64_t count) {
    constexpr T kMax = static_cast<T>(kMaxSampleMagnitude);
    std::int64_t changed = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const T v = p[i];
        // NaN needs its own test first: it compares false with both limits and would pass as
        // unchanged. Infinities are caught by the limits.
        if (std::isnan(v)) {
            p[i] = 0;
        } else if (v > kMax) {
            p[i] = kMax;
        } else if (v < -kMax) {
            p[i] = -kMax;
        } else {
            continue;
        }
        ++changed;
    }
    return changed;
}

}  // namespace

std::int64_t tame_samples(std::uint8_t* const* data, int channels, int samples,
                          AVSampleFormat format) {
    if (!data || channels <= 0 || samples <= 0) return 0;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int planes = planar ? channels : 1;
    // For 1024 stereo samples, planar data is two planes of 1024 values, packed data one plane of
    // 2048.
    const std::int64_t per_plane = static_cast<std::int64_t>(samples) * (planar ? 1 : channels);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    if (packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL) return 0;
    std::int64_t changed = 0;
    for (int p = 0; p < planes; ++p) {
        if (packed == AV_SAMPLE_FMT_FLT)
            changed += tame(reinterpret_cast<float*>(data[p]), per_plane);
        else
            changed += tame(reinterpret_cast<double*>(data[p]), per_plane);
    }
    return changed;
}

}  // namespace tonvale
