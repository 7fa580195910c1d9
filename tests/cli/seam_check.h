#pragma once
// What the seam tests of joins without re-encoding share: where a stretch of
// the output sits in the input, and how far the audio around a seam is from
// the input's.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tonvale::test {

// Peak difference over the output's samples [from, to) against the input:
// output sample i stands for input sample i + shift_a before `a_end` (where
// the first stretch's audio ends) and i + shift_b from `b_start` on (where the
// second one's begins); within half a frame of the seam the two may overlap
// (the seam moved), and there the nearer of the two counts.
inline double seam_peak(const std::vector<float>& input, const std::vector<float>& out,
                        std::int64_t from, std::int64_t to, std::int64_t a_end,
                        std::int64_t b_start, std::int64_t shift_a, std::int64_t shift_b) {
    const auto sample = [&](std::int64_t j) {
        return j >= 0 && j < static_cast<std::int64_t>(input.size())
                   ? input[static_cast<std::size_t>(j)]
                   : 0.0f;
    };
    double peak = 0;
    for (std::int64_t i = std::max<std::int64_t>(from, 0);
         i < to && i < static_cast<std::int64_t>(out.size()); ++i) {
        const float o = out[static_cast<std::size_t>(i)];
        double d = 1e9;
        if (i < a_end) d = std::min(d, static_cast<double>(std::fabs(o - sample(i + shift_a))));
        if (i >= b_start) d = std::min(d, static_cast<double>(std::fabs(o - sample(i + shift_b))));
        if (i >= a_end && i < b_start) d = std::fabs(o);  // a gap: nothing belongs there
        peak = std::max(peak, d);
    }
    return peak;
}

// Where the output's samples [from, from + count) sit in the input: the
// shift (input sample minus output sample) in [expected - search, expected +
// search] with the least squared difference, and that difference's RMS.
inline std::pair<std::int64_t, double> shift_of(const std::vector<float>& input,
                                                const std::vector<float>& out,
                                                std::int64_t expected, std::int64_t search,
                                                std::int64_t from, std::int64_t count) {
    std::int64_t best = INT64_MIN;
    double best_sum = 0;
    for (std::int64_t shift = expected - search; shift <= expected + search; ++shift) {
        if (from + shift < 0 || from + count + shift > static_cast<std::int64_t>(input.size()) ||
            from + count > static_cast<std::int64_t>(out.size()))
            continue;
        double sum = 0;
        for (std::int64_t i = from; i < from + count; ++i) {
            const double d =
                out[static_cast<std::size_t>(i)] - input[static_cast<std::size_t>(i + shift)];
            sum += d * d;
            if (best != INT64_MIN && sum >= best_sum) break;
        }
        if (best == INT64_MIN || sum < best_sum) {
            best = shift;
            best_sum = sum;
        }
    }
    return {best, std::sqrt(best_sum / std::max<std::int64_t>(count, 1))};
}

}  // namespace tonvale::test
