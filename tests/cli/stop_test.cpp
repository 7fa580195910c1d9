// Ctrl+C (SIGINT) and SIGTERM stop tonvale-cli from its first moments on,
// with the outcome of any stop: the finished parts kept, the unfinished
// output removed, exit status 2. Each run is the real program in a child
// process whose signals start out ignored, as a shell script's background
// job gets them. The signal is sent at moments the test sees happen, never
// after a wait: pending before the program starts, when the program opens an
// input during its checks (inotify), when it creates a part's unfinished
// file, when it names a finished part.

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::fixture;

namespace {

// Files the program wrote into `folder`, hidden ones (an unfinished output)
// included.
std::vector<std::string> everything_in(const fs::path& folder) { return test::names_in(folder); }

// Events in one watched folder, by file name.
class FolderWatch {
  public:
    FolderWatch(const fs::path& folder, std::uint32_t mask) {
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), mask);
    }
    ~FolderWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool ok() const { return fd_ >= 0; }

    // Calls `seen` with the name of every event that has come; returns
    // whether `seen` said true for one of them.
    bool take(const std::function<bool(const std::string& name)>& seen) {
        alignas(inotify_event) char buf[64 * 1024];
        bool hit = false;
        for (;;) {
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return hit;
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && seen(e->name)) hit = true;
                p += sizeof(inotify_event) + e->len;
            }
        }
    }

  private:
    int fd_ = -1;
};

struct Child {
    pid_t pid = -1;
    std::string out_path, err_path;
};

// Starts tonvale-cli ARGS with SIGINT and SIGTERM ignored; `pending`, when
// not 0, is raised (blocked) before the program starts, so that it is there
// from the program's first instruction on.
Child start(const std::vector<std::string>& args, const fs::path& logs, int pending = 0) {
    Child child;
    child.out_path = (logs / "stdout.txt").string();
    child.err_path = (logs / "stderr.txt").string();
    std::vector<std::string> all = {test::built_program("tonvale-cli")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int out = open(child.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(child.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    child.pid = fork();
    if (child.pid == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, nullptr);
        sigaction(SIGTERM, &ignore, nullptr);
        if (pending != 0) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, pending);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            raise(pending);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out);
    close(err);
    return child;
}

// Waits for the child to end; its exit status, or -1 when a signal ended it.
int wait_for(const Child& child) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends `signal` to the child when `watch` reports an event that `moment`
// accepts. Returns false when the child ended before it came.
bool signal_at(const Child& child, int signal, FolderWatch& watch,
               const std::function<bool(const std::string&)>& moment) {
    // The bound only keeps a broken program from hanging the test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        if (watch.take(moment)) {
            kill(child.pid, signal);
            return true;
        }
        int status = 0;
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
            // Ended: report through wait_for() as well.
            ADD_FAILURE() << "the program ended before the moment came";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ADD_FAILURE() << "the moment never came";
    kill(child.pid, SIGKILL);
    return false;
}

const char* signal_name(int s) { return s == SIGINT ? "SIGINT" : "SIGTERM"; }

// A stop pending when the program starts: every command ends as stopped,
// with nothing written and the input untouched.
TEST(CliStop, ASignalFromTheFirstInstructionStopsEveryCommand) {
    const std::string wav = fixture("stop-3s.wav", test::tone_args(440, 3, 44100, 2));
    const std::string mp3 = fixture("stop-3s.mp3", test::tone_args(440, 3, 44100, 2));
    const std::string before = test::read_file(wav);
    const struct {
        const char* what;
        std::vector<std::string> args;  // the output folder follows
        const char* says;
    } cases[] = {
        {"copy cut", {"cut", mp3, "-s", "1", "-e", "2", "-o"}, "stopped"},
        {"re-encoding cut",
         {"cut", wav, "-s", "1", "-e", "2", "--reencode", "-f", "flac", "-o"},
         "stopped"},
        {"merge", {"merge", wav, mp3, "-o"}, "stopped"},
        {"join", {"merge", mp3, mp3, "-f", "copy", "-o"}, "stopped"},
        {"split", {"split", wav, "--every", "1", "-o"}, "stopped"},
        {"re-encoding split",
         {"split", wav, "--every", "1", "--reencode", "-f", "flac", "-o"},
         "stopped"},
        {"silence split", {"split", wav, "--silence", "-o"}, "stopped"},
    };
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + signal_name(signal));
            test::TempDir dir;
            const fs::path out = dir.path() / "out";
            fs::create_directory(out);
            std::vector<std::string> args = c.args;
            args.push_back(out.string());
            const Child child = start(args, dir.path(), signal);
            EXPECT_EQ(wait_for(child), 2);
            const std::string err = test::read_file(child.err_path);
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
            EXPECT_EQ(test::read_file(child.out_path), "");
            EXPECT_TRUE(everything_in(out).empty());
        }
        test::TempDir dir;
        const Child probing = start({"probe", wav, mp3}, dir.path(), signal);
        EXPECT_EQ(wait_for(probing), 2);
        EXPECT_EQ(test::read_file(probing.out_path), "");
    }
    EXPECT_EQ(test::read_file(wav), before);
}

// A merge of many files stopped while it checks them, when it opens the
// 40th: it ends there, writes nothing, and never opens the last file.
TEST(CliStop, ASignalDuringTheChecksOfAMergeEndsThem) {
    const std::string tiny = fixture("stop-tiny.wav", test::tone_args(440, 0.05, 8000, 1));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_name(signal));
        test::TempDir dir;
        const fs::path inputs = dir.path() / "inputs";
        const fs::path out = dir.path() / "out";
        fs::create_directory(inputs);
        fs::create_directory(out);
        std::vector<std::string> args = {"merge"};
        constexpr int kFiles = 400;
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "in-%03d.wav", i);
            fs::copy_file(tiny, inputs / name);
            args.push_back((inputs / name).string());
        }
        args.insert(args.end(), {"-o", out.string()});
        FolderWatch watch(inputs, IN_OPEN);
        ASSERT_TRUE(watch.ok());
        const Child child = start(args, dir.path());
        std::set<std::string> opened;
        const bool sent = signal_at(child, signal, watch, [&](const std::string& name) {
            opened.insert(name);
            return name == "in-039.wav";
        });
        const int status = wait_for(child);
        ASSERT_TRUE(sent);
        EXPECT_EQ(status, 2);
        const std::string err = test::read_file(child.err_path);
        EXPECT_NE(err.find("stopped; nothing was written"), std::string::npos) << err;
        EXPECT_TRUE(everything_in(out).empty());
        watch.take([&](const std::string& name) {
            opened.insert(name);
            return false;
        });
        EXPECT_EQ(opened.count("in-399.wav"), 0u) << opened.size() << " files were opened";
    }
}

// A re-encoding split to FLAC (three parts of 20 s) stopped while it writes
// its first part keeps nothing; stopped as its first part gets its name, it
// keeps that part whole and removes the second.
TEST(CliStop, ASignalDuringASplitKeepsTheFinishedPartsOnly) {
    const std::string wav = fixture("stop-60s.wav", test::tone_args(440, 60, 44100, 2));
    const auto is_unfinished = [](const std::string& name) {
        return name.size() > 11 && name.compare(name.size() - 11, 11, ".unfinished") == 0;
    };
    const struct {
        const char* what;
        std::function<bool(const std::string&)> moment;
        std::vector<std::string> kept;
    } cases[] = {
        {"the first part's file is created", is_unfinished, {}},
        {"the first part is named",
         [](const std::string& name) { return name == "stop-60s 01.flac"; },
         {"stop-60s 01.flac"}},
    };
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + signal_name(signal));
            test::TempDir dir;
            const fs::path out = dir.path() / "out";
            fs::create_directory(out);
            FolderWatch watch(out, IN_CREATE | IN_MOVED_TO);
            ASSERT_TRUE(watch.ok());
            const Child child = start(
                {"split", wav, "--every", "20", "--reencode", "-f", "flac", "-o", out.string()},
                dir.path());
            const bool sent = signal_at(child, signal, watch, c.moment);
            const int status = wait_for(child);
            ASSERT_TRUE(sent);
            EXPECT_EQ(status, 2);
            const std::string err = test::read_file(child.err_path);
            EXPECT_NE(err.find("stopped after " + std::to_string(c.kept.size()) + " of 3 parts"),
                      std::string::npos)
                << err;
            EXPECT_EQ(everything_in(out), c.kept);
            for (const std::string& name : c.kept) {
                const test::DecodedAudio part = test::decode_audio((out / name).string());
                ASSERT_TRUE(part.ok) << name;
                EXPECT_NEAR(static_cast<double>(part.samples) / part.sample_rate, 20.0, 0.05);
            }
        }
    }
}

}  // namespace
