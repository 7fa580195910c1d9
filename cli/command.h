#pragma once
// Sub-commands of tonvale-cli. Each lives in its own file and registers itself
// with a static Registration, so main() needs no list of them.

#include <functional>
#include <vector>

namespace CLI {
class App;
}

namespace tonvale::cli {

// Exit codes shared by every sub-command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitFailed = 2;

// Adds the command's arguments and options to `command` (its help texts
// included) and returns what runs the command once they are parsed.
using AttachFn = std::function<int()> (*)(CLI::App& command);

struct Command {
    const char* name;
    const char* summary;  // one line, shown by "tonvale-cli --help"
    AttachFn attach;
};

struct Registration {
    explicit Registration(Command command);
};

const std::vector<Command>& commands();

}  // namespace tonvale::cli
