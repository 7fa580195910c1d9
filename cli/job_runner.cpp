#include "cli/job_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "cli/options.h"
#include "cli/stop_signals.h"
#include "engine/job/conversion_worker.h"

namespace tonvale::cli {
namespace {

std::string folder_problem_text(const FolderCheck& check) {
    switch (check.problem) {
        case FolderProblem::None:
            return {};
        case FolderProblem::NotSet:
            return "no output folder given";
        case FolderProblem::Missing:
            if (check.error != 0 && check.error != ENOENT)
                return std::string("output folder cannot be reached (") +
                       std::strerror(check.error) + ")";
            return "output folder does not exist";
        case FolderProblem::NotADirectory:
            return "output folder is not a folder";
        case FolderProblem::NotWritable:
            return std::string("cannot create a file in the output folder (") +
                   std::strerror(check.error) + ")";
        case FolderProblem::NotEnoughSpace:
            return "not enough free space in the output folder (" +
                   std::to_string(check.free_bytes) + " bytes free, " +
                   std::to_string(check.needed_bytes) + " needed)";
    }
    return "output folder refused";
}

}  // namespace

void report(const std::string& path, const std::string& cause) {
    std::fprintf(stderr, "tonvale-cli: %s: %s\n", path.c_str(), cause.c_str());
}

void report_refused_input(const std::string& path, const FailureCause& cause) {
    report(path, cause.failed() ? "not usable audio. " + failure_sentence(cause)
                                : "not a usable audio file");
}

bool output_folder_ready(const std::string& folder, std::uint64_t needed_bytes) {
    const FolderCheck check = check_output_folder(folder, needed_bytes);
    if (check.ok()) return true;
    report(folder, folder_problem_text(check));
    return false;
}

RunOutcome run_job(ConversionJob& job, const char* label) {
    RunOutcome outcome;
    prepare_start(job);
    ConversionHooks hooks;
    int shown = -2, shown_input = -2;
    run_stoppable(
        job.stop_requested, [&] { run_conversion(job, &hooks); },
        [&] {
            const int percent = job.progress_percent.load(std::memory_order_relaxed);
            const int input = std::min(job.read_current_input(), job.input_count - 1);
            if (percent == shown && input == shown_input) return;
            if (job.input_count > 1)
                std::fprintf(stderr, "\r%s %d/%d: %3d%%", label, input + 1, job.input_count,
                             percent < 0 ? 0 : percent);
            else
                std::fprintf(stderr, "\r%s: %3d%%", label, percent < 0 ? 0 : percent);
            std::fflush(stderr);
            shown = percent;
            shown_input = input;
        });

    outcome.stopped = job.stop_is_requested();
    outcome.all_done = true;
    for (int i = 0; i < job.input_count; ++i) {
        const std::int8_t status = job.read_status(i);
        if (status != kStatusDone) outcome.all_done = false;
        if (status == kStatusFailed && outcome.failed_input < 0) outcome.failed_input = i;
    }
    if (outcome.failed_input >= 0) {
        outcome.failure = job.failure[static_cast<std::size_t>(outcome.failed_input)];
        outcome.cause = failure_sentence(outcome.failure);
    } else if (job.cover_left_out != CoverLeftOut::No) {
        notice(job.input_paths[0] + ": " + cover_left_out_text(job.cover_left_out));
    }
    return outcome;
}

}  // namespace tonvale::cli

namespace tonvale::cli {

void run_stoppable(std::atomic<std::uint8_t>& stop, const std::function<void()>& work,
                   const std::function<void()>& show) {
    const StopForwarding forwarding(stop);
    if (isatty(STDERR_FILENO) && !quiet() && progress_shown()) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done.store(true, std::memory_order_release);
        });
        while (!done.load(std::memory_order_acquire)) {
            show();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        worker.join();
        show();
        std::fprintf(stderr, "\n");
    } else {
        work();
    }
}

bool stopped_before_start() {
    if (!stop_requested()) return false;
    std::fprintf(stderr, "tonvale-cli: stopped; nothing was written\n");
    return true;
}

}  // namespace tonvale::cli
