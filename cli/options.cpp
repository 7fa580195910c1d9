/*
 * Reads option values, holds the program-wide output switches and puts together the version text.
 * Values that are refused are explained on stderr and come back as nullopt, so a caller only has
 * to stop. Quiet, progress and the first stdout error are process-wide state that the other parts
 * consult while they run. The SDL version comes from a helper program next to this executable,
 * started with its stdout on a pipe.
 */
#include "cli/options.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/input/ffmpeg_library.h"
#include "engine/time/user_time.h"

namespace tonvale::cli {
namespace {

bool g_quiet = false;
std::atomic<bool> g_progress{true};

// The SDL version tonvale-play runs with, asked of it (this program never
// loads SDL itself); why not, when it cannot be asked.
std::string sdl_version() {
    const std::string folder = program_folder();
    if (folder.empty()) return "unknown (cannot find the folder of this program)";
    std::string program = folder + "/tonvale-play";
    std::string flag = "--sdl-version";
    char* argv[] = {program.data(), flag.data(), nullptr};
    int fds[2];
    if (pipe(fds) != 0) return std::string("unknown (") + std::strerror(errno) + ")";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes to the pipe as its stdout; the original pipe descriptors are closed there,
    // as it needs neither.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the read below would never see the end of the
    // output and would wait forever.
    close(fds[1]);
    std::string text;
    char buf[128];
    // Skipped when the start failed. A read broken off by a signal is tried again, and another
    // error ends the loop with the text so far.
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0)
            text.append(buf, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    if (spawned != 0)
        return "unknown (cannot start " + program + ": " + std::strerror(spawned) + ")";
    // Collects the child so that no zombie stays behind, trying again when a signal interrupts the
    // wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Text alone is not enough: a helper that was killed or gave a nonzero status is reported as
    // unknown even if it had printed something.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return "unknown (" + program + " did not tell)";
    return text + " (for play)";
}

}  // namespace

std::string program_folder() {
    char buf[PATH_MAX];
    // readlink() adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    const std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

void set_quiet(bool quiet) { g_quiet = quiet; }
bool quiet() { return g_quiet; }
namespace {
std::atomic<int> g_stdout_error{0};
}

void flush_stdout() {
    // Cleared so that an old value is not taken for the cause. If the stream had failed earlier,
    // errno can stay 0 here; EIO is then stored, which the message in main.cpp leaves unnamed.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        int none = 0;
        // The exchange succeeds only while 0 is stored, so the first cause stays even when several
        // threads flush.
        g_stdout_error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
    }
}

int stdout_error() { return g_stdout_error.load(); }

void set_progress_shown(bool shown) { g_progress.store(shown); }
bool progress_shown() { return g_progress.load(); }

void notice(const std::string& text) {
    if (!g_quiet) std::fprintf(stderr, "tonvale-cli: %s\n", text.c_str());
}

std::optional<int> time_option(const char* option, const std::string& text) {
    const UserTime t = parse_user_time(text);
    if (t.ok()) return t.ms;
    std::fprintf(stderr, "tonvale-cli: %s '%s': %s; write %s\n", option, text.c_str(),
                 user_time_error_text(t.error), kUserTimeForms);
    return std::nullopt;
}

std::optional<int> count_option(const char* option, const std::string& text) {
    // Digits, at most one decimal point with digits on both sides, and at
    // most one of FFmpeg's k / K / M multipliers; FFmpeg's own reader would
    // also take signs, hexadecimal, exponents, "inf" and binary prefixes.
    std::size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // "44.1k" passes: digits up to the point, a digit after it, one multiplier, then the end.
    // ".5", "44." and "128kB" do not.
    bool shaped = i > 0;
    if (shaped && i < text.size() && text[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        shaped = i > fraction;
    }
    if (shaped && i < text.size() && (text[i] == 'k' || text[i] == 'K' || text[i] == 'M')) ++i;
    shaped = shaped && i == text.size();
    const char* why = "not a whole positive number";
    if (shaped) {
        char* tail = nullptr;
        // The shape is settled by now, so only the number is left to judge. 128k gives 128000; the
        // upper limit is the largest int, which keeps the cast below in range.
        const double value = ffmpeg_strtod(text.c_str(), &tail);
        if (tail && *tail == '\0' && value >= 1 && value <= 2147483647.0 &&
            value == std::floor(value))
            return static_cast<int>(value);
        // "0.5" must be at least 1, "3000M" is too large, and "1.5" is not a whole number. The
        // test for less than 1 comes first so that a small fraction gets the more useful reason.
        why = value < 1                    ? "must be at least 1"
              : value == std::floor(value) ? "too large"
                                           : "not a whole number";
    }
    std::fprintf(stderr, "tonvale-cli: %s '%s': %s; write e.g. 128000 or 128k\n", option,
                 text.c_str(), why);
    return std::nullopt;
}

std::string version_text() {
    return std::string("tonvale-cli ") + TONVALE_VERSION + "\n" +
           "License GPL-3.0-or-later: GNU GPL version 3 or later; there is NO WARRANTY.\n" +
           ffmpeg_versions_text() + "\nSDL " + sdl_version();
}

}  // namespace tonvale::cli
