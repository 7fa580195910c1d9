#include "engine/job/conversion_result.h"

#include <algorithm>

namespace tonvale {

bool ConversionResult::all_done() const {
    return !inputs.empty() && std::all_of(inputs.begin(), inputs.end(), [](const InputResult& r) {
        return r.outcome == InputOutcome::Done;
    });
}

int ConversionResult::failed_input() const {
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].outcome == InputOutcome::Failed) return static_cast<int>(i);
    return -1;
}

ConversionResult read_result(const ConversionJob& job) {
    ConversionResult result;
    result.stop_requested = job.stop_is_requested();
    const int count = std::max(job.input_count, 0);
    const int current = job.read_current_input();
    result.inputs.resize(static_cast<std::size_t>(count));
    // The stop ends the run in the first input not finished (a merge steps
    // past the input it stopped in, so that one may lie behind the current
    // one); the inputs after it were never reached.
    bool stop_placed = !result.stop_requested;
    for (int i = 0; i < count; ++i) {
        InputResult& r = result.inputs[static_cast<std::size_t>(i)];
        switch (job.read_status(i)) {
            case kStatusDone:
                r.outcome = InputOutcome::Done;
                break;
            case kStatusFailed:
                r.outcome = InputOutcome::Failed;
                if (static_cast<std::size_t>(i) < job.failure.size())
                    r.cause = job.failure[static_cast<std::size_t>(i)];
                stop_placed = true;  // the failure ended the run
                break;
            default:
                if (!stop_placed && i <= current) {
                    r.outcome = InputOutcome::Stopped;
                    stop_placed = true;
                } else {
                    r.outcome = InputOutcome::NotReached;
                }
                break;
        }
    }
    if (!job.output_paths.empty()) result.output_path = job.output_paths[0];
    result.notices = job.notices;
    result.cover_left_out = job.cover_left_out;
    return result;
}

}  // namespace tonvale
