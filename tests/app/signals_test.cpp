// SIGTERM and SIGINT close the window program cleanly: the real program runs
// as a child on Qt's offscreen platform, from a folder of its own (its
// settings file and languages beside it).
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "i18n/profile.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_app.h"

namespace tonvale::test {
namespace {

namespace fs = std::filesystem;

// True once `pid` has a handler of its own for `signal_number`.
bool catches(pid_t pid, int signal_number) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (signal_number - 1)) & 1u;
    }
    return false;
}

TEST(Signals, TermAndIntCloseTheWindowAndSaveTheSettings) {
    const char* bin = std::getenv("TONVALE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        const fs::path program = dir.path() / "tonvale";
        fs::copy_file(fs::path(bin) / "tonvale", program);
        fs::copy(fs::path(source_dir()) / "res/languages", dir.path() / "languages",
                 fs::copy_options::recursive);
        const std::string settings = (dir.path() / "setting.ini").string();
        write_file(settings, "[LANGUAGE]\nfile=english.ini\n");
        const std::string home = (dir.path() / "home").string();
        fs::create_directories(home);
        // A runtime folder of its own: no other window of the user's takes
        // this start over.
        const std::string runtime = (dir.path() / "run").string();
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            execl(program.c_str(), "tonvale", static_cast<char*>(nullptr));
            _exit(127);
        }
        const bool ready = wait_until([&] { return catches(child, signal_number); }, 30000);
        if (ready) kill(child, signal_number);
        int status = 0;
        pid_t ended = 0;
        const bool exited = wait_until(
            [&] {
                ended = waitpid(child, &status, WNOHANG);
                return ended == child;
            },
            30000);
        if (!exited) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ready) << "the program never took the signal";
        ASSERT_TRUE(exited) << "the program did not end on the signal";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // Closing writes the output folder, as a normal close does.
        EXPECT_EQ(read_profile_string(settings, "PATH", "name", "<missing>"), home + "/Music");
    }
}

}  // namespace
}  // namespace tonvale::test
