// tonvale-cli play: handed on to tonvale-play, the program next to this one,
// so that cutting, joining and probing never load SDL.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/command.h"

namespace tonvale::cli {
namespace {

constexpr const char* kPlayProgram = "tonvale-play";

// The folder of the running executable, from the kernel (never from PATH or
// argv[0], which the caller controls). Empty when it cannot be read.
std::string own_folder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    const std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

int run_play(const std::vector<std::string>& args) {
    const std::string folder = own_folder();
    if (folder.empty()) {
        std::fprintf(stderr, "tonvale-cli: cannot find the folder of this program: %s\n",
                     std::strerror(errno));
        return kExitFailed;
    }
    const std::string program = folder + "/" + kPlayProgram;
    std::vector<std::string> owned{kPlayProgram};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "tonvale-cli: cannot start %s: %s\n", program.c_str(),
                 std::strerror(errno));
    return kExitFailed;
}

const Registration reg({"play", "play FILE [--start HH:MM:SS.mmm] [--end HH:MM:SS.mmm]", run_play});

}  // namespace
}  // namespace tonvale::cli
