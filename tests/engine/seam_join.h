#pragma once
// What the engine's seam tests share: a join without re-encoding of two rows,
// each a stretch of its own file, set up as the merge mode sets it up, and
// how far the audio around its seam is from the two inputs'.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/job/conversion_job.h"

namespace tonvale::test {

// The job that joins [a0, a1) of `a` and [b0, b1) of `b` (seconds) into
// `output` without re-encoding.
inline std::unique_ptr<ConversionJob> two_row_join(const std::string& a, double a0, double a1,
                                                   const std::string& b, double b0, double b1,
                                                   const std::string& output) {
    auto job = std::make_unique<ConversionJob>();
    job->reset_inputs(2);
    job->input_paths[0] = a;
    job->input_paths[1] = b;
    job->clip_start[0] = a0;
    job->clip_end[0] = a1;
    job->clip_start[1] = b0;
    job->clip_end[1] = b1;
    job->output_paths[0] = output;
    job->merge_mode = 1;
    job->reencode = 1;
    job->join_without_reencoding = true;
    return job;
}

// Peak difference over the output's samples [from, to) of a join of two
// inputs: before output sample `seam` it stands for `a` at i + shift_a, from
// it on for `b` at i + shift_b.
inline double two_input_seam_peak(const std::vector<float>& a, const std::vector<float>& b,
                                  const std::vector<float>& out, std::int64_t seam,
                                  std::int64_t from, std::int64_t to, std::int64_t shift_a,
                                  std::int64_t shift_b) {
    double peak = 0;
    for (std::int64_t i = from; i < to; ++i) {
        const float want = i < seam ? a[static_cast<std::size_t>(shift_a + i)]
                                    : b[static_cast<std::size_t>(shift_b + i)];
        peak =
            std::max(peak, static_cast<double>(std::fabs(out[static_cast<std::size_t>(i)] - want)));
    }
    return peak;
}

}  // namespace tonvale::test
