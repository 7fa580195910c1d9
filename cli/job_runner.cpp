/*
 * Carries one conversion from its folder check to the printed name of its output. A command first
 * has the folder checked and a place to write chosen, then run_job() prepares the filled job and
 * hands it to run_stoppable(), which runs the work on a second thread when a progress line can be
 * drawn and on the calling thread otherwise. The job is the state both threads share while it
 * runs; its result is read after the work has ended. finish_output() then turns the outcome into a
 * placed file or a message. Paths of finished outputs go to stdout and everything else to stderr.
 */
#include "cli/job_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "cli/options.h"
#include "cli/output_target.h"
#include "cli/stop_signals.h"
#include "engine/input/probe.h"
#include "engine/job/conversion_result.h"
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
            // ENOENT, or no code at all, gives the plain "does not exist". Another code, such as
            // EACCES from a parent folder, leaves open whether the folder exists, so its own text
            // is shown.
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
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new enumerator has no case.
    return "output folder refused";
}

}  // namespace

void report(const std::string& path, const std::string& cause) {
    std::fprintf(stderr, "tonvale-cli: %s: %s\n", path.c_str(), cause.c_str());
}

// Bytes that are no audio at all are sorted out first, as they get a fixed sentence; a cause that
// records no failure gets a general one, so the text is not left without a reason.
std::string refused_input_text(const FailureCause& cause) {
    if (unreadable_as_audio(cause)) return kNotReadableAudio;
    return cause.failed() ? failure_sentence(cause) : "not a usable audio file";
}

void report_refused_input(const std::string& path, const FailureCause& cause) {
    report(path, refused_input_text(cause));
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
    // Summed over all inputs because the percentage is shown for the whole job. A total of 0 makes
    // ProgressLine leave out the speed.
    double media_s = 0;
    for (int i = 0; i < job.input_count; ++i)
        media_s += job.clip_length[static_cast<std::size_t>(i)];
    const ProgressLine line(media_s);
    // Both lambdas hold references to locals of this method, which is sound because
    // run_stoppable() returns only after the work has ended.
    run_stoppable(
        job.stop_requested, [&] { run_conversion(job, &hooks); },
        [&] {
            const int percent = job.progress_percent.load(std::memory_order_relaxed);
            // Capped at the last index so the head cannot count past the end: with 3 inputs an
            // index of 3 still prints "3/3".
            const int input = std::min(job.read_current_input(), job.input_count - 1);
            const std::string head = job.input_count > 1
                                         ? std::string(label) + " " + std::to_string(input + 1) +
                                               "/" + std::to_string(job.input_count)
                                         : std::string(label);
            // The carriage return goes back to the start of the line and the escape sequence
            // erases the rest of it, so a shorter text leaves no remains of a longer one.
            std::fprintf(stderr, "\r%s\x1b[K", line.text(head, percent < 0 ? 0 : percent).c_str());
            std::fflush(stderr);
        });

    const ConversionResult result = read_result(job);
    outcome.stopped = result.stop_requested;
    outcome.all_done = result.all_done();
    outcome.failed_input = result.failed_input();
    if (outcome.failed_input >= 0) {
        outcome.failure = result.inputs[static_cast<std::size_t>(outcome.failed_input)].cause;
        outcome.cause = failure_sentence(outcome.failure);
    } else if (result.cover_left_out != CoverLeftOut::No) {
        notice(job.input_paths[0] + ": " + cover_left_out_text(result.cover_left_out));
    }
    return outcome;
}

}  // namespace tonvale::cli

namespace tonvale::cli {

std::string clock_text(double seconds) {
    // Rounds to the nearest second, with negative values and NaN giving 0: 59.6 becomes 60 and
    // prints "1:00", and 3725 prints "1:02:05".
    const long long s = seconds > 0 ? static_cast<long long>(seconds + 0.5) : 0;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

ProgressLine::ProgressLine(double media_s)
    : media_s_(media_s), start_(std::chrono::steady_clock::now()) {}

std::string ProgressLine::text(const std::string& label, int percent) const {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    percent = std::clamp(percent, 0, 100);
    char text[160];
    std::snprintf(text, sizeof text, "%s: %3d%%  %s elapsed", label.c_str(), percent,
                  clock_text(elapsed).c_str());
    std::string out = text;
    // Speed and time left only once there is something to tell them from.
    if (percent > 0 && elapsed > 0.05) {
        // With 600 s of audio, 50 percent done after 12 s gives 600 * 50 / 100 / 12 = 25.0x, and
        // 12 * 50 / 50 = 12 s left. The guard around this keeps both divisors above zero.
        if (media_s_ > 0) {
            std::snprintf(text, sizeof text, "  %.1fx real time",
                          media_s_ * percent / 100.0 / elapsed);
            out += text;
        }
        out += "  " + clock_text(elapsed * (100 - percent) / percent) + " left";
    }
    return out;
}

void run_stoppable(std::atomic<std::uint8_t>& stop, const std::function<void()>& work,
                   const std::function<void()>& show) {
    // Lives until the method returns, so it covers the threaded and the direct branch alike.
    const StopForwarding forwarding(stop);
    if (isatty(STDERR_FILENO) && !quiet() && progress_shown()) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done.store(true, std::memory_order_release);
        });
        // Ends the drawing only; it is the join below that makes sure the thread no longer uses
        // `done` and the captured references.
        while (!done.load(std::memory_order_acquire)) {
            show();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        worker.join();
        // The last line drawn in the loop can be 100 ms old, so it is drawn again with the final
        // state. The newline then keeps it on screen and lets later messages start on a line of
        // their own.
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

std::string output_staging_folder(const OutputTarget& target, Staging& staging) {
    // `staging` stays without a path here, so its destructor removes nothing. Otherwise it has to
    // outlive the placing of the outputs, since it deletes what is still inside.
    if (target.direct()) return target.folder;
    if (!staging.create(target.folder)) return {};
    return staging.path();
}

bool finish_output(const RunOutcome& outcome, const ConversionJob& job, const std::string& input,
                   const char* what, const std::function<std::string(const std::string&)>& place) {
    const std::string& written = job.output_paths[0];
    // Tested before `stopped`: when both are set, the output is complete and counts as a success.
    if (outcome.all_done) {
        for (const std::string& n : job.notices) notice(input + ": " + n);
        const std::string placed = place(written);
        if (placed.empty()) return false;
        std::printf("%s\n", placed.c_str());
        return true;
    }
    if (outcome.stopped) {
        struct stat st;
        std::string placed;
        // A path that is empty or was never created fails here too and ends as "no output was
        // kept".
        if (lstat(written.c_str(), &st) == 0) placed = place(written);
        if (!placed.empty())
            report(input, std::string("stopped; the shorter ") + what + " is in " + placed);
        else
            report(input, "stopped; no output was kept");
        return false;
    }
    report(input, outcome.cause);
    return false;
}

}  // namespace tonvale::cli
