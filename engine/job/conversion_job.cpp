#include "engine/job/conversion_job.h"

namespace tonvale {

bool ConversionJob::reset_inputs(int count) {
    if (count < 1 || count > kMaxInputs) return false;
    input_paths.assign(static_cast<std::size_t>(count), std::string());
    output_paths.assign(static_cast<std::size_t>(count), std::string());
    input_count = count;
    return true;
}

}  // namespace tonvale
