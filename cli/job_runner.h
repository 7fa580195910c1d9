#pragma once
// Shared by the cut, split and merge commands: checking the output folder,
// running a filled job with a live percentage on stderr when stderr is a
// terminal (and -q was not given), and the output's way from the folder it
// is made in to its final name.
//
// Threads: the command's own (main) thread calls everything here; run_job()
// runs the worker on a thread of its own and waits for it, and the job is
// the worker's to read until it returns.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/job/conversion_job.h"
#include "engine/job/encode_params.h"
#include "engine/job/launch_checks.h"

namespace tonvale::cli {
class Staging;        // output_target.h
struct OutputTarget;  // output_target.h
}  // namespace tonvale::cli

namespace tonvale::cli {

// Prints "tonvale-cli: PATH: CAUSE" on stderr.
// Why a probe refused a file, in words: "not an audio file FFmpeg can read"
// for bytes FFmpeg makes nothing of, else the step and the cause ("Opening
// the input failed: no such file or directory.").
std::string refused_input_text(const FailureCause& cause);
// A probe's refusal of `path`, as report() prints it.
void report_refused_input(const std::string& path, const FailureCause& cause);
void report(const std::string& path, const std::string& cause);

// Checks the output folder for `needed_bytes`; on a problem reports it and
// returns false.
bool output_folder_ready(const std::string& folder, std::uint64_t needed_bytes);

struct RunOutcome {
    bool all_done = false;  // every input reached status 1
    bool stopped = false;   // an interrupt (Ctrl+C) stopped it
    int failed_input = -1;  // the input that failed, -1 when none
    FailureCause failure;   // its step and error code
    std::string cause;      // failure_sentence(failure), when something failed
};

// Starts the worker on the filled job (prepare_start included) and waits
// for it. Ctrl+C or SIGTERM asks the worker to stop. Unless it failed, says
// (as a notice) when the output was written without the input's cover.
RunOutcome run_job(ConversionJob& job, const char* label);

// The folder a command makes its outputs in: a private staging folder
// created in the target's folder (`staging` removes it with whatever is left
// there), or the folder itself for a target that writes there directly.
// Empty after reporting why the staging folder could not be made.
std::string output_staging_folder(const OutputTarget& target, Staging& staging);

// The end of a run that wrote one output, now at `written` (the job's
// output_paths[0]): finished, the job's notices are said, `place` moves the
// output to its final name (returning it, or empty after reporting why it
// could not) and that name is printed; stopped, a shorter output that was
// kept is placed the same way and said ("stopped; the shorter WHAT is in
// NAME"); failed, the cause is said. True only for a finished output placed.
bool finish_output(const RunOutcome& outcome, const ConversionJob& job, const std::string& input,
                   const char* what, const std::function<std::string(const std::string&)>& place);

}  // namespace tonvale::cli

namespace tonvale::cli {

// Runs `work` with Ctrl+C and SIGTERM setting `stop` (at once when one came
// before, stop_signals.h); while it runs on a thread of its own, calls `show`
// every 100 ms when stderr is a terminal (and not quiet), and once more at
// the end.
void run_stoppable(std::atomic<std::uint8_t>& stop, const std::function<void()>& work,
                   const std::function<void()>& show);

// The progress line of a job on a terminal: "LABEL:  42%  0:03 elapsed
// 25.3x real time  0:04 left", speed and time left once they can be told.
// `media_s`: the seconds of audio the whole job goes through.
class ProgressLine {
  public:
    explicit ProgressLine(double media_s);
    // The line for `percent` (0..100) done, headed by `label`.
    std::string text(const std::string& label, int percent) const;

  private:
    double media_s_;
    std::chrono::steady_clock::time_point start_;
};

// "M:SS", or "H:MM:SS" from an hour on.
std::string clock_text(double seconds);

// For the steps before a job (probes, the checks of the inputs): when Ctrl+C
// or SIGTERM came, says "stopped; nothing was written" and returns true.
bool stopped_before_start();

}  // namespace tonvale::cli
