#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command.h"

namespace tonvale::cli {

static std::vector<Command>& registry() {
    static std::vector<Command> list;
    return list;
}

Registration::Registration(Command command) { registry().push_back(command); }

const std::vector<Command>& commands() { return registry(); }

}  // namespace tonvale::cli

static void print_usage(FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const auto& c : tonvale::cli::commands()) std::fprintf(out, "  tonvale-cli %s\n", c.usage);
}

int main(int argc, char** argv) {
    using namespace tonvale::cli;
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        print_usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? kExitUsage : kExitOk;
    }
    for (const auto& c : commands()) {
        if (std::strcmp(c.name, argv[1]) == 0)
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "tonvale-cli: unknown command '%s'\n", argv[1]);
    print_usage(stderr);
    return kExitUsage;
}
