// One window per user session: the real window program started twice (on
// Qt's offscreen platform, each from a folder of its own with its settings
// beside it); the second start hands its file to the first window and ends.
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QLocalSocket>
#include <gtest/gtest.h>

#include "i18n/profile.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_app.h"

namespace tonvale::test {
namespace {

namespace fs = std::filesystem;

class SingleWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        qt_app();
        runtime_ = dir_.path() / "run";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        home_ = dir_.path() / "home";
        fs::create_directories(home_);
        // The test's own process finds the socket where the programs make it.
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }

    void TearDown() override {
        for (const pid_t pid : started_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // A copy of the window program in a folder of its own.
    fs::path install(const std::string& name) {
        const char* bin = std::getenv("TONVALE_BIN_DIR");
        const fs::path folder = dir_.path() / name;
        fs::create_directories(folder);
        fs::copy_file(fs::path(bin) / "tonvale", folder / "tonvale");
        fs::copy(fs::path(source_dir()) / "res/languages", folder / "languages",
                 fs::copy_options::recursive);
        write_file((folder / "setting.ini").string(), "[LANGUAGE]\nfile=english.ini\n");
        return folder;
    }

    pid_t start(const fs::path& folder, const std::vector<std::string>& args) {
        const pid_t child = fork();
        if (child == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("HOME", home_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            const std::string program = (folder / "tonvale").string();
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (child > 0) started_.push_back(child);
        return child;
    }

    // Waits for `pid` to end; its exit status, or -1 when it did not end.
    int wait_exit(pid_t pid, int limit_ms = 30000) {
        int status = 0;
        const bool ended =
            wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit_ms);
        if (!ended) return -1;
        std::erase(started_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    bool still_running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

    // True once a window listens for later starts.
    static bool window_listening() {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(
            (fs::path(std::getenv("XDG_RUNTIME_DIR")) / "org.tonvale.Tonvale.window").string()));
        const bool connected = socket.waitForConnected(200);
        socket.abort();
        return connected;
    }

    static std::string recent(const fs::path& folder) {
        return read_profile_string((folder / "setting.ini").string(), "RECENT", "file1");
    }

    TempDir dir_;
    fs::path runtime_, home_;
    std::vector<pid_t> started_;
};

TEST_F(SingleWindow, ASecondStartHandsItsFileToTheOpenWindowAndEnds) {
    const fs::path first = install("first");
    const fs::path other = install("other");
    const std::string song = (dir_.path() / "song.wav").string();
    const std::string talk = (dir_.path() / "talk.wav").string();
    fs::copy_file(fixture("single_tone.wav", tone_args(440, 1, 8000, 1)), song);
    fs::copy_file(song, talk);

    const pid_t window = start(first, {});
    ASSERT_TRUE(wait_until([] { return window_listening(); }, 30000))
        << "the first window never listened";

    // The same program again with a file: it hands it over and ends with 0.
    const pid_t second = start(first, {song});
    EXPECT_EQ(wait_exit(second), 0);
    // The file arrived in the first window: it was added there (and so went
    // into that window's recent files).
    EXPECT_TRUE(wait_until([&] { return recent(first) == song; }, 30000)) << recent(first);

    // --new-window opens a window of its own (from another folder, with
    // settings of its own): it keeps running and takes its file itself.
    const pid_t own = start(other, {"--new-window", talk});
    EXPECT_TRUE(wait_until([&] { return recent(other) == talk; }, 30000)) << recent(other);
    EXPECT_TRUE(still_running(own));
    EXPECT_EQ(recent(first), song);

    for (const pid_t pid : {own, window}) {
        ::kill(pid, SIGTERM);
        EXPECT_EQ(wait_exit(pid), 0);
    }
}

TEST_F(SingleWindow, ASocketLeftByAWindowThatDiedIsTakenOver) {
    const fs::path first = install("first");
    const pid_t died = start(first, {});
    ASSERT_TRUE(wait_until([] { return window_listening(); }, 30000));
    ::kill(died, SIGKILL);
    wait_exit(died);
    ASSERT_TRUE(fs::exists(runtime_ / "org.tonvale.Tonvale.window"));

    // The next start finds no one behind the socket: it opens its window and
    // listens in its place.
    const pid_t next = start(first, {});
    EXPECT_TRUE(wait_until([] { return window_listening(); }, 30000));
    EXPECT_TRUE(still_running(next));
    ::kill(next, SIGTERM);
    EXPECT_EQ(wait_exit(next), 0);
}

}  // namespace
}  // namespace tonvale::test
