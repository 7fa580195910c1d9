#pragma once
// Why a job failed, in the user's language: the step it was at and the cause
// it met ("Writing the output failed: no space left on device"), from the
// failure record the worker, the split job and the probe fill. The steps and
// the common causes (the file system's, the program's own and FFmpeg's usual
// ones) come from the language texts; a rarer FFmpeg error keeps FFmpeg's
// own words. Reads the kept language texts (load_language).
// Threads: user-interface thread (after the worker has delivered its record).

#include <QString>

#include "engine/job/failure_cause.h"

namespace tonvale {

// The step alone ("Writing the output failed"); empty for FailureStep::None.
QString failure_step_words(FailureStep step);

// The plain cause of an error code (negative errno, FFmpeg code or one of the
// program's own codes), e.g. "no space left on device".
QString failure_cause_words(int error);

// The step and the cause, with the record's detail after them when it has one;
// no closing period (the messages around it end the sentence).
QString failure_text(const FailureCause& cause);

}  // namespace tonvale
