#pragma once
// What a conversion run came to, as a value: each input's outcome (done,
// stopped, failed with its cause, or not reached), the name the output
// finally took, the notices and a cover left out.
//
// Threads: read_result() reads the job once its run has returned (on the
// worker's thread right after the run, or on any thread that has waited for
// it); the value it returns is the caller's and shares nothing with the job.

#include <string>
#include <vector>

#include "engine/job/conversion_job.h"

namespace tonvale {

enum class InputOutcome : std::uint8_t {
    NotReached,  // the run ended before it
    Done,
    Stopped,  // a stop request ended the run while this input was the current one
    Failed,   // see InputResult::cause
};

struct InputResult {
    InputOutcome outcome = InputOutcome::NotReached;
    FailureCause cause;  // set for Failed only
};

struct ConversionResult {
    std::vector<InputResult> inputs;  // one per input of the job
    // The output's final name (the planned one, or the next "(n)" name when
    // another program took it meanwhile); whether a file is there is for the
    // caller to see (a failed or stopped merge leaves none).
    std::string output_path;
    std::vector<std::string> notices;
    CoverLeftOut cover_left_out = CoverLeftOut::No;
    bool stop_requested = false;  // the stop flag was set when the run returned

    // Every input done.
    bool all_done() const;
    // The first failed input, -1 when none failed.
    int failed_input() const;
};

// The result of `job`'s run, which must have returned.
ConversionResult read_result(const ConversionJob& job);

}  // namespace tonvale
