/*
 * Sizes the job's per-input fields together, so that one index is valid in all of them.
 */
#include "engine/job/conversion_job.h"

namespace tonvale {

bool ConversionJob::reset_inputs(int count) {
    if (count < 1 || count > kMaxInputs) return false;
    input_paths.assign(static_cast<std::size_t>(count), std::string());
    output_paths.assign(static_cast<std::size_t>(count), std::string());
    const auto n = static_cast<std::size_t>(count);
    // Atomics cannot be copied, which rules out assign(): a new vector is moved in, then each
    // status is set.
    input_status = std::vector<std::atomic<std::int8_t>>(n);
    for (auto& status : input_status) status.store(kStatusPending, std::memory_order_relaxed);
    failure.assign(n, FailureCause{});
    clip_start.assign(n, 0.0);
    clip_end.assign(n, 0.0);
    clip_length.assign(n, 0.0);
    input_count = count;
    return true;
}

}  // namespace tonvale
