#pragma once
// Sub-commands of tonvale-cli. Each lives in its own file and registers itself
// with a static Registration, so main() needs no list of them.

#include <string>
#include <vector>

namespace tonvale::cli {

// Exit codes shared by every sub-command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitFailed = 2;

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* usage;  // one line, shown by "tonvale-cli --help"
    CommandFn run;
};

struct Registration {
    explicit Registration(Command command);
};

const std::vector<Command>& commands();

}  // namespace tonvale::cli
