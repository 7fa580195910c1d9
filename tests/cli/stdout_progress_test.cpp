// What tonvale-cli writes on its own standard streams: a standard output that
// cannot be written (a full disk: /dev/full) is a failure with its cause,
// and the progress line on a terminal tells percent, elapsed time, speed and
// time left, while a standard error that is no terminal gets none of it.

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::fixture;

namespace {

struct StreamRun {
    int exit_code = -1;
    std::string err;  // stderr: the file's, or what the terminal showed
};

// Runs tonvale-cli with stdout on `stdout_path` and stderr on a file, or on
// a terminal when `terminal`.
StreamRun run_cli(const std::vector<std::string>& args, const std::string& stdout_path,
                  bool terminal, const test::TempDir& dir) {
    StreamRun r;
    std::vector<std::string> all = {test::built_program("tonvale-cli")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err_path = dir.file(".stderr");
    int master = -1, slave = -1;
    if (terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err =
            terminal ? slave : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (terminal) {
        close(slave);
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) != 0;) {
            if (n > 0)
                r.err.append(buf, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;  // EIO: the program closed the terminal's last end
        }
        close(master);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!terminal) {
        r.err = test::read_file(err_path);
        fs::remove(err_path);
    }
    return r;
}

}  // namespace

TEST(CliStdout, AFullStandardOutputIsAFailure) {
    test::TempDir dir;
    const std::string wav = fixture("stdout-tone.wav", test::tone_args(440, 3, 8000, 1));
    const std::vector<std::string> cases[] = {
        {"probe", wav},
        {"probe", wav, wav, "-j", "2"},
        {"cut", wav, "-s", "1", "-e", "2", "-o", dir.path().string()},
        {"split", wav, "--at", "1", "-o", dir.path().string(), "--dry-run"},
        {"--version"},
        {"cut", "--help"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const StreamRun r = run_cli(args, "/dev/full", false, dir);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        // The help and version texts are flushed by the option reader, which
        // keeps no cause.
        const bool own = args[0] != "--version" && args.back() != "--help";
        EXPECT_NE(r.err.find(own ? "tonvale-cli: cannot write to standard output (No space "
                                   "left on device)"
                                 : "tonvale-cli: cannot write to standard output"),
                  std::string::npos)
            << r.err;
    }
    // The same commands with a standard output that takes it succeed.
    const StreamRun ok = run_cli({"probe", wav}, dir.file(".stdout"), false, dir);
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_NE(test::read_file(dir.file(".stdout")).find("\"accepted\":true"), std::string::npos);
}

TEST(CliProgress, OneLineWithPercentElapsedSpeedAndTimeLeftOnATerminalOnly) {
    const std::string wav = fixture("progress-60s.wav", test::tone_args(440, 60, 44100, 2));
    // Each redraw: back to the line's start, the text, and the rest of the
    // line cleared.
    const std::regex redraw(
        "\r(cut \\(MP3\\)|split part [12]/2): +[0-9]{1,3}%  [0-9]+:[0-9]{2} elapsed"
        "(  ([0-9]+\\.[0-9]x real time  )?[0-9]+:[0-9]{2} left)?\x1b\\[K");
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* last;  // what the last redraw starts with
    } cases[] = {
        {"cut", {"cut", wav, "-s", "0", "-e", "50", "--reencode"}, "\rcut (MP3): 100%"},
        {"split",
         {"split", wav, "--at", "30", "--reencode", "-f", "flac"},
         "\rsplit part 2/2: 100%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool terminal : {true, false}) {
            test::TempDir dir;
            std::vector<std::string> args = c.args;
            args.push_back("-o");
            args.push_back(dir.path().string());
            const StreamRun r = run_cli(args, dir.file(".stdout"), terminal, dir);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            if (!terminal) {
                EXPECT_EQ(r.err, "") << "no progress without a terminal";
                continue;
            }
            // Everything shown is redraws of the one line, then its end.
            std::string rest = r.err;
            ASSERT_GE(rest.size(), 2u);
            EXPECT_EQ(rest.substr(rest.size() - 2), "\r\n");  // the terminal's own "\n"
            rest.resize(rest.size() - 2);
            const std::size_t last = rest.rfind('\r');
            ASSERT_NE(last, std::string::npos) << r.err;
            EXPECT_EQ(rest.compare(last, std::string(c.last).size(), c.last), 0)
                << rest.substr(last);
            EXPECT_NE(rest.find(" left"), std::string::npos) << rest.substr(last);
            EXPECT_TRUE(std::regex_replace(rest, redraw, "").empty())
                << "not a progress line: " << std::regex_replace(rest, redraw, "");
        }
    }
}
