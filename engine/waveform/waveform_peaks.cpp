/*
 * Reduces blocks of samples to a fixed row of columns, whatever sizes the blocks come in. add()
 * cuts each block at the column boundaries, scan() folds every piece into the running extremes and
 * sum of squares, and close_column() writes them out and resets them. The state carries over
 * between calls, so a column may span several blocks. finish() has to come last, as the final
 * column has no boundary that would close it.
 */
#include "engine/waveform/waveform_peaks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonvale {
namespace {

// Full-scale factor and zero offset of each sample type.
template <typename T>
struct SampleTraits {
    static constexpr double offset = 0.0;
    // For int16_t this is 1/32768, so -32768 maps to exactly -1.0 and 32767 to just below 1.0.
    static constexpr double scale =
        1.0 / (static_cast<double>(std::numeric_limits<T>::max()) + 1.0);
};
template <>
struct SampleTraits<std::uint8_t> {
    // Unsigned 8-bit silence is 128: 0 becomes -1.0 and 255 becomes 127/128.
    static constexpr double offset = 128.0;
    static constexpr double scale = 1.0 / 128.0;
};
template <>
struct SampleTraits<float> {
    static constexpr double offset = 0.0;
    static constexpr double scale = 1.0;
};
template <>
struct SampleTraits<double> {
    static constexpr double offset = 0.0;
    static constexpr double scale = 1.0;
};

// Extremes and sum of squares of one contiguous run, in the sample's own type
// so the loop stays simple enough for the compiler to vectorise.
template <typename T>
struct Run {
    T lo, hi;
    double sum_sq;
};

// Needs n of at least 1, because p[0] seeds both extremes; starting from zero would give a run
// lying wholly above zero a false minimum.
template <typename T>
Run<T> scan_run(const T* p, std::size_t n) {
    T lo = p[0], hi = p[0];
    double sum_sq = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const T v = p[i];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        const double d = static_cast<double>(v) - SampleTraits<T>::offset;
        sum_sq += d * d;
    }
    return {lo, hi, sum_sq};
}

float clamp_unit(double v) {
    if (!(v >= -1.0)) return v > 1.0 ? 1.0f : -1.0f;  // also catches NaN
    return v > 1.0 ? 1.0f : static_cast<float>(v);
}

}  // namespace

// With 10 frames and 4 columns the boundaries are 3, 5 and 8, so the columns take 3, 2, 3 and 2
// frames. The last column's boundary is the largest int64_t, which lets it absorb surplus frames.
PeakReducer::PeakReducer(WaveformColumn* out, int columns, std::int64_t expected_frames)
    : out_(out),
      columns_(columns > 0 ? columns : 1),
      expected_(expected_frames > 0 ? expected_frames : 1) {
    // First frame of column 1: the smallest n with n × columns ÷ expected ≥ 1.
    next_boundary_ = columns_ > 1 ? (expected_ + columns_ - 1) / columns_
                                  : std::numeric_limits<std::int64_t>::max();
}

template <typename T>
void PeakReducer::scan(const void* const* planes, bool planar, int channels, int first, int count) {
    using Tr = SampleTraits<T>;
    auto take = [&](const Run<T>& r) {
        const double lo = (static_cast<double>(r.lo) - Tr::offset) * Tr::scale;
        const double hi = (static_cast<double>(r.hi) - Tr::offset) * Tr::scale;
        if (!any_) {
            min_ = clamp_unit(lo);
            max_ = clamp_unit(hi);
            any_ = true;
        } else {
            min_ = std::min(min_, clamp_unit(lo));
            max_ = std::max(max_, clamp_unit(hi));
        }
        // The run was summed unscaled, so the factor applies twice, once for each side of the
        // square.
        sum_sq_ += r.sum_sq * Tr::scale * Tr::scale;
    };
    if (planar) {
        for (int c = 0; c < channels; ++c)
            take(scan_run(static_cast<const T*>(planes[c]) + first,
                          static_cast<std::size_t>(count)));
    } else {
        // Interleaved data is offset by whole frames: in stereo, frame 3 starts at element 6.
        take(scan_run(static_cast<const T*>(planes[0]) + static_cast<std::size_t>(first) * channels,
                      static_cast<std::size_t>(count) * channels));
    }
    samples_ += static_cast<std::int64_t>(count) * channels;
}

template <typename T>
void PeakReducer::add(const void* const* planes, bool planar, int channels, int frames) {
    if (channels <= 0 || frames <= 0) return;
    int pos = 0;
    while (pos < frames) {
        // Frames left in the current column (the last column takes the rest).
        const std::int64_t room = next_boundary_ - frame_;
        const int count = static_cast<int>(std::min<std::int64_t>(room, frames - pos));
        // With more columns than frames, two boundaries can coincide. The count is then 0 and this
        // pass only closes an empty, flat column.
        if (count > 0) scan<T>(planes, planar, channels, pos, count);
        pos += count;
        frame_ += count;
        if (frame_ >= next_boundary_) {
            close_column();
            ++current_;
            next_boundary_ = current_ + 1 < columns_
                                 ? ((current_ + 1) * expected_ + columns_ - 1) / columns_
                                 : std::numeric_limits<std::int64_t>::max();
        }
    }
}

void PeakReducer::close_column() {
    // After finish() current_ equals columns_, and writing there would run past the end of out_.
    if (current_ >= columns_) return;
    WaveformColumn& c = out_[current_];
    c.min = any_ ? min_ : 0.0f;
    c.max = any_ ? max_ : 0.0f;
    c.rms = samples_ > 0 ? static_cast<float>(std::sqrt(sum_sq_ / static_cast<double>(samples_)))
                         : 0.0f;
    done_ = current_ + 1;
    any_ = false;
    min_ = max_ = 0.0f;
    sum_sq_ = 0.0;
    samples_ = 0;
}

void PeakReducer::finish() {
    if (current_ < columns_) close_column();
    // Columns that no frame reached are overwritten with zeros, so a short decode ends in silence.
    for (int i = done_; i < columns_; ++i) out_[i] = WaveformColumn{};
    current_ = columns_;
    done_ = columns_;
}

// The template's body is visible only here, so a sample type missing from this list would fail to
// link elsewhere.
template void PeakReducer::add<std::uint8_t>(const void* const*, bool, int, int);
template void PeakReducer::add<std::int16_t>(const void* const*, bool, int, int);
template void PeakReducer::add<std::int32_t>(const void* const*, bool, int, int);
template void PeakReducer::add<std::int64_t>(const void* const*, bool, int, int);
template void PeakReducer::add<float>(const void* const*, bool, int, int);
template void PeakReducer::add<double>(const void* const*, bool, int, int);

}  // namespace tonvale
