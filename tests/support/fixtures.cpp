/*
 * Starts external programs and keeps what they produce for tests: temporary folders, tmpfs mounts,
 * cached audio files and measurements of them. fixture() hashes the ffmpeg arguments into a folder
 * name, and on a cache miss goes through make_with_ffmpeg() to run_command(), which spawns the
 * process and gathers its two output streams. ffprobe() and decoded_seconds() use the same runner
 * and parse what it collected. State shared between test processes lives on disk in the fixture
 * folder, so new files appear there under their final name in one step. TempDir and MountedFolder
 * tie their cleanup to object lifetime.
 */
#include "tests/support/fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace tonvale::test {

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() / ("tonvale-test-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory() returns false without an error when the name is already taken, so a
        // folder made by another process is never adopted; the loop draws a new random number
        // instead.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // The iterator descends into a folder on the next increment, so the owner's rights are
        // added before its contents have to be listed. The error_code overloads keep the
        // destructor from throwing.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

// Spawns argv[0], looked up on PATH, with both outputs on pipes, then polls the pipes until both
// reach end of file or the deadline passes. argv must hold at least the program name.
CommandResult run_command(const std::vector<std::string>& argv, double timeout_s,
                          const std::vector<std::string>& extra_env) {
    CommandResult result;
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the child from inheriting the original pipe ends; the dup2 copies on 1
    // and 2 do not carry the flag and stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // Reading from /dev/null gives the child an immediate end of file, so it cannot wait for the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    for (const auto& e : extra_env) env_strings.push_back(e);
    // The pointers are taken after env_strings is complete, because growing that vector could move
    // the strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);

    pid_t pid = -1;
    const int spawn_error =
        posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write ends: while it held them, the reads below would never see
    // end of file after the child exits.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawn_error != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = "cannot start " + argv[0];
        return result;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(long(timeout_s * 1000));
    // Both pipes are watched together. Draining one to its end first could deadlock with a child
    // blocked on writing to the other, full one.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    bool killed = false;
    char buf[65536];
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, int(std::min<long>(left.count(), 1000))) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            // Zero is end of file. Setting fd to -1 makes poll() ignore the entry and marks it as
            // closed for the cleanup after the loop.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? result.out : result.err).append(buf, size_t(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    // Reaps the child in the killed case too, so no zombie remains. Death by a signal also gives
    // -1, since WIFEXITED is then false.
    waitpid(pid, &status, 0);
    result.exit_code = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    if (killed) result.err += "\n[killed after timeout]";
    return result;
}

bool make_with_ffmpeg(const std::vector<std::string>& args, const std::string& out_path) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel",
                                     "error",  "-nostdin",     "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out_path);
    const CommandResult r = run_command(argv);
    if (r.exit_code != 0) {
        std::ostringstream cmd;
        for (const auto& a : argv) cmd << a << ' ';
        ADD_FAILURE() << "fixture command failed: " << cmd.str() << "\n" << r.err;
        return false;
    }
    return true;
}

namespace {

// A digest of the arguments that make a fixture: the fixture lives in a
// folder of that name, so one made with other arguments is another file
// (under the same file name, which tests may see in output names), and one
// cache can serve every build tree and every version of the tests.
std::string arguments_digest(const std::vector<std::string>& args) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const auto& a : args) {
        for (const unsigned char ch : a) h = (h ^ ch) * 1099511628211ull;
        // Marking the end of an argument makes {"ab", "c"} and {"a", "bc"} hash differently,
        // although their joined characters are equal.
        h *= 1099511628211ull;  // the argument's end, as a zero byte
    }
    // Sixteen hex digits for 64 bits, plus the terminating zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

}  // namespace

// Returns the target path even when making the file failed; the failure is by then recorded on the
// current test, and the path may name nothing.
std::string fixture(const std::string& name, const std::vector<std::string>& ffmpeg_args) {
    const char* dir_env = std::getenv("TONVALE_FIXTURE_DIR");
    const fs::path dir =
        dir_env ? fs::path(dir_env) : fs::temp_directory_path() / "tonvale-fixtures";
    const fs::path folder = dir / arguments_digest(ffmpeg_args);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path target = folder / name;
    if (fs::exists(target)) return target.string();
    // Make it under a private name, then link it into place; link() never
    // replaces, so two test processes racing for the same fixture are safe.
    const fs::path temp = folder / (".tmp-" + std::to_string(getpid()) + "-" + name);
    if (!make_with_ffmpeg(ffmpeg_args, temp.string())) return target.string();
    // EEXIST means another process placed the same fixture first, and its copy is used.
    if (link(temp.c_str(), target.c_str()) != 0 && errno != EEXIST)
        ADD_FAILURE() << "cannot place fixture " << target;
    // Removes just the private name; the linked target keeps the data.
    fs::remove(temp, ec);
    return target.string();
}

std::vector<std::string> tone_args(double freq, double seconds, int rate, int channels,
                                   const std::string& codec, const std::string& extra) {
    std::ostringstream src;
    // tone_args(440, 1, 8000, 1) gives "sine=frequency=440:sample_rate=8000:duration=1".
    src << "sine=frequency=" << freq << ":sample_rate=" << rate << ":duration=" << seconds;
    std::vector<std::string> a = {"-f", "lavfi", "-i", src.str(), "-ac", std::to_string(channels)};
    if (!codec.empty()) {
        a.push_back("-c:a");
        a.push_back(codec);
    }
    if (!extra.empty()) {
        // Splits at whitespace without any quoting, so an argument that itself contains a space
        // cannot be passed through `extra`.
        std::istringstream words(extra);
        for (std::string w; words >> w;) a.push_back(w);
    }
    return a;
}

// Without TONVALE_BIN_DIR the name is resolved against the current folder.
std::string built_program(const std::string& name) {
    const char* bin = std::getenv("TONVALE_BIN_DIR");
    return (fs::path(bin ? bin : ".") / name).string();
}

std::string source_dir() {
    const char* src = std::getenv("TONVALE_SOURCE_DIR");
    return src ? src : ".";
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> ffprobe(const std::string& path) {
    const auto r = run_command({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                "format=duration:stream=codec_name,sample_rate,channels,bit_rate",
                                "-of", "default=nw=1", path});
    std::map<std::string, std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so a value may contain more of them. When ffprobe prints
        // nothing, the map is empty.
        const auto eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

double decoded_seconds(const std::string& path) {
    // A missing sample_rate reads as an empty string, which atoi turns into 0, and the check below
    // then returns -1.
    const auto rate = std::atoi(ffprobe(path)["sample_rate"].c_str());
    const auto r = run_command({"ffmpeg", "-hide_banner", "-v", "error", "-nostdin", "-i", path,
                                "-map", "0:a:0", "-ac", "1", "-f", "s16le", "-"});
    if (r.exit_code != 0 || rate <= 0) return -1.0;
    // The output is mono with 16-bit samples, two bytes each: 16000 bytes at 8000 Hz are 8000
    // samples, or 1.0 second.
    return static_cast<double>(r.out.size() / 2) / rate;
}

MountedFolder::MountedFolder(const fs::path& where, const std::string& options, unsigned long flags)
    : where_(where) {
    fs::create_directories(where_);
    mounted_ = ::mount("tonvale-test", where_.c_str(), "tmpfs", flags, options.c_str()) == 0;
}

MountedFolder::~MountedFolder() {
    // MNT_DETACH takes the mount out of the tree at once, even if files on it are still open. The
    // folder itself stays.
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces existing contents; the stream's destructor flushes and closes, so the bytes are handed
// over before the caller goes on.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace tonvale::test
