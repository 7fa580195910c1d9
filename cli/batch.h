#pragma once
// Several files in one command: each file is one job, up to --jobs of them at
// once, in one process (FFmpeg is loaded once). A file that fails never stops
// the others; the exit status says whether any failed, and a summary line on
// stderr ends a run of several files.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tonvale::cli {

// Adds -j/--jobs to `app`, read into `text`.
void add_jobs_option(CLI::App& app, std::string& text);

// The number of jobs --jobs asks for (the processor count when `text` is
// empty), at most kMaxForwardings (stop_signals.h) and at most `files`;
// nullopt after a refusal.
std::optional<int> jobs_option(const std::string& text, int files);

struct BatchResult {
    std::vector<int> codes;  // each file's exit code; -1: not started (a stop came)
    int exit_code() const;   // 0 all done, 2 any failed or not started, else 1
};

// Runs `one(i)` for every file i, up to `jobs` at once. With more than one
// at once, the progress lines are turned off (they would mix).
BatchResult run_batch(int files, int jobs, const std::function<int(int)>& one);

// "tonvale-cli: COMMAND: N files: D done, F failed (a.mp3, b.mp3)" on stderr,
// for more than one file. `done` and `failed` name the outcomes.
void print_summary(const char* command, const std::vector<std::string>& inputs,
                   const BatchResult& result, const char* done = "done",
                   const char* failed = "failed");

// Gives every output of the run a name no other output of the run has
// taken: `wanted`, or the first "(n)" name after it not taken by the run.
// Outputs of one run then never replace each other. Any thread.
std::string claim_name(const std::string& wanted);

}  // namespace tonvale::cli
