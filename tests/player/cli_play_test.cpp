// tonvale-cli play, run as its own process with SDL's disk driver.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/player/device_capture.h"
#include "tests/support/fixtures.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

using namespace tonvale::test;

namespace {

std::string tone_file() { return fixture("player-cli-1s.wav", tone_args(440, 1.0, 44100, 2)); }

// The file lies in the folder owned by `dev`, so `dev` has to outlive the child process and the
// reading of its sound.
std::vector<std::string> device_env(const DiskDevice& dev) {
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dev.file()};
}

}  // namespace

struct StretchCase {
    std::vector<std::string> options;
    double seconds;  // of the 1 s file that should be heard
};

// GoogleTest finds this by argument-dependent lookup and shows the options when a case fails.
void PrintTo(const StretchCase& c, std::ostream* os) { *os << testing::PrintToString(c.options); }

class CliPlayStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(CliPlayStretch, PlaysTheWholeFileOrTheStretchBetweenThePoints) {
    const StretchCase& c = GetParam();
    DiskDevice dev;
    std::vector<std::string> argv = {built_program("tonvale-cli"), "play", tone_file()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const CommandResult r = run_command(argv, 20, device_env(dev));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Measured from the first to the last loud sample, so silence the device writes around the
    // tone does not count. Start 0.300 and end 0.700 leave 0.4 s.
    EXPECT_NEAR(measure_sound(dev.left()).seconds(), c.seconds, 0.05);
    // stderr is a pipe here, not a terminal: no position display.
    EXPECT_EQ(r.err.find("00:00:0"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Points, CliPlayStretch,
    ::testing::Values(StretchCase{{}, 1.0}, StretchCase{{"--start", "00:00:00.500"}, 0.5},
                      StretchCase{{"--start", "00:00:00.300", "--end", "00:00:00.700"}, 0.4},
                      StretchCase{{"--end", "00:00:00.250"}, 0.25}));

// Exit code 1 stands for bad arguments (no file, an unknown option, an end before the start), 2
// for a file that is missing or holds no audio.
TEST(CliPlay, RefusesBadUseAndUnplayableFiles) {
    TempDir dir;
    write_file(dir.file("text.mp3"), "not audio\n");
    const struct {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {{}, 1},
        {{tone_file(), "--speed", "2"}, 1},
        {{tone_file(), "--start", "00:00:01.000", "--end", "00:00:00.500"}, 1},
        {{dir.file("missing.mp3")}, 2},
        {{dir.file("text.mp3")}, 2},
    };
    for (const auto& c : cases) {
        DiskDevice dev;
        std::vector<std::string> argv = {built_program("tonvale-cli"), "play"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandResult r = run_command(argv, 20, device_env(dev));
        EXPECT_EQ(r.exit_code, c.exit_code) << testing::PrintToString(c.args) << "\n" << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

// Spawns the program itself because the test needs the process id while the sound is still
// playing.
TEST(CliPlay, InterruptStopsCleanlyWithSuccess) {
    DiskDevice dev;
    const std::string file = fixture("player-cli-long.wav", tone_args(440, 3.0, 44100, 2));
    std::vector<std::string> env_strings = device_env(dev);
    // DiskDevice has already set the same two variables in this process, so they occur twice in
    // the list, with equal values.
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers lead into the strings of env_strings, so they are taken only after the last one
    // is added; growth of the vector could move them.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string prog = built_program("tonvale-cli");
    std::string cmd = "play";
    std::string arg = file;
    char* argv[] = {prog.data(), cmd.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // Has to end the test on failure: pid would still be 0, and kill(0, SIGINT) signals the test's
    // own process group.
    ASSERT_EQ(posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // Once some sound has reached the device, interrupt.
    const bool playing = wait_for([&] { return measure_sound(dev.left()).seconds() > 0.2; }, 10);
    // Sent even when the wait timed out, and `playing` is checked only after waitpid(), so a
    // failure leaves no child behind.
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(playing);
    // WEXITSTATUS means something only after a normal exit; a child killed by SIGINT itself would
    // fail here.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The file lasts 3 s, so less than 2 s of sound shows that the interrupt cut it short.
    EXPECT_LT(measure_sound(dev.left()).seconds(), 2.0);
}
