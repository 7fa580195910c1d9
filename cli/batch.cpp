/*
 * Spreads the files of one command over worker threads and turns their exit codes into one status
 * and one summary line. Each worker in run_batch draws the next file index from an atomic counter
 * and stores the code in that file's own slot, so the slots need no lock. A command settles the
 * number of jobs first, runs the batch, then hands the result to print_summary and exit_code.
 * claim_name works beside this: it keeps output names apart through one set, which the threads
 * share under a mutex.
 */
#include "cli/batch.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "cli/options.h"
#include "cli/stop_signals.h"
#include "engine/output/output_naming.h"

namespace tonvale::cli {
namespace {

std::mutex g_claims_mutex;
std::set<std::string> g_claims;

}  // namespace

void add_jobs_option(CLI::App& app, std::string& text) {
    app.add_option("-j,--jobs", text,
                   "Work on up to N files at once (default: the number of processors)")
        ->type_name("N");
}

std::optional<int> jobs_option(const std::string& text, int files) {
    int jobs = static_cast<int>(std::thread::hardware_concurrency());
    if (!text.empty()) {
        const auto asked = count_option("--jobs", text);
        if (!asked) return std::nullopt;
        jobs = *asked;
    }
    // The inner max keeps the upper bound at 1 or more, as clamp needs, and the lower bound covers
    // hardware_concurrency returning 0. Asking for 8 with 3 files gives at most 3.
    return std::clamp(std::min(jobs, kMaxForwardings), 1, std::max(files, 1));
}

int BatchResult::exit_code() const {
    int code = 0;
    for (const int c : codes) {
        if (c < 0 || c >= 2) return 2;
        code = std::max(code, c);
    }
    return code;
}

BatchResult run_batch(int files, int jobs, const std::function<int(int)>& one) {
    BatchResult result;
    result.codes.assign(static_cast<std::size_t>(files), -1);
    if (jobs > 1) set_progress_shown(false);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < files;) {
            // After a stop the worker still draws the remaining indices, and their slots keep the
            // -1.
            if (stop_requested()) continue;  // left as not started
            result.codes[static_cast<std::size_t>(i)] = one(i);
        }
    };
    // The calling thread works too, so only jobs - 1 threads are started. The joins come before
    // any code is read.
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    // Several files: the summary counts those not started.
    if (files == 1 && result.codes[0] < 0)
        std::fprintf(stderr, "tonvale-cli: stopped; nothing was written\n");
    return result;
}

void print_summary(const char* command, const std::vector<std::string>& inputs,
                   const BatchResult& result, const char* done, const char* failed) {
    if (inputs.size() < 2) return;
    int ok = 0, bad = 0, skipped = 0;
    std::string names;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const int c = result.codes[i];
        if (c == 0) {
            ++ok;
        } else if (c < 0) {
            ++skipped;
        } else {
            ++bad;
            names += (names.empty() ? "" : ", ") + inputs[i];
        }
    }
    std::string line = std::string("tonvale-cli: ") + command + ": " +
                       std::to_string(inputs.size()) + " files: " + std::to_string(ok) + " " +
                       done + ", " + std::to_string(bad) + " " + failed;
    if (bad > 0) line += " (" + names + ")";
    if (skipped > 0) line += ", " + std::to_string(skipped) + " not started (stopped)";
    // Paths already printed go out before the summary.
    flush_stdout();
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string claim_name(const std::string& wanted) {
    const std::lock_guard<std::mutex> lock(g_claims_mutex);
    std::string name = wanted;
    for (int k = 0; g_claims.count(name) != 0 && k < 100000; ++k) name = next_numbered_path(name);
    g_claims.insert(name);
    return name;
}

}  // namespace tonvale::cli
