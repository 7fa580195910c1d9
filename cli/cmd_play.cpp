// tonvale-cli play: handed on to tonvale-play, the program next to this one,
// so that cutting, joining and probing never load SDL.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/stop_signals.h"
#include "engine/input/probe.h"

namespace tonvale::cli {
namespace {

// Used twice: joined to this program's folder as the path to start, and as the first argument the
// player sees.
constexpr const char* kPlayProgram = "tonvale-play";

struct PlayOptions {
    std::string input, start, end;
    bool quiet = false;
};

// Checks the times, builds the player's arguments and replaces this process with the player. It
// returns only when something was refused or the player could not be started; otherwise the exit
// status is the player's own.
int run_play(const PlayOptions& o) {
    set_quiet(o.quiet);
    // Checked here, so that tonvale-play gets only times it can read.
    std::vector<std::string> args;
    std::optional<int> start_ms, end_ms;
    // The assignment sits inside the test, so start_ms stays empty when the option was not given
    // and an unreadable time ends the command here.
    if (!o.start.empty() && !(start_ms = time_option("--start", o.start))) return kExitUsage;
    if (!o.end.empty() && !(end_ms = time_option("--end", o.end))) return kExitUsage;
    // A missing start counts as 0, so --end 0 alone is refused, as is an end equal to the start.
    if (end_ms && *end_ms <= start_ms.value_or(0)) {
        std::fprintf(stderr, "tonvale-cli: --end '%s' must come after --start '%s'\n",
                     o.end.c_str(), o.start.empty() ? "0" : o.start.c_str());
        return kExitUsage;
    }
    // The file is probed only when there is a time to compare. A length of 0 stands for unknown
    // and turns both comparisons off, leaving the times to the player.
    if (start_ms || end_ms) {
        // Points beyond the file: a start there is refused, an end there said.
        const ProbeResult probed = probe(o.input, stop_flag());
        const long long length_us =
            probed.code >= 0 ? static_cast<long long>(probed.duration_us) : 0;
        // The LL makes the product 64 bits wide, since an int of milliseconds times 1000 could
        // overflow. A start exactly at the end is refused too: 180000 ms in a file of 180000000
        // us.
        if (length_us > 0 && start_ms && *start_ms * 1000LL >= length_us) {
            std::fprintf(stderr, "tonvale-cli: --start '%s' is not before the end of %s\n",
                         o.start.c_str(), o.input.c_str());
            return kExitUsage;
        }
        if (length_us > 0 && end_ms && *end_ms * 1000LL > length_us)
            notice("--end '" + o.end + "' lies past the end of " + o.input +
                   "; playing stops there");
    }
    // Passes on the parsed value with its unit, not the text as typed: 1:30 becomes 90000ms.
    if (start_ms) args.insert(args.end(), {"--start", std::to_string(*start_ms) + "ms"});
    if (end_ms) args.insert(args.end(), {"--end", std::to_string(*end_ms) + "ms"});
    if (o.quiet) args.push_back("--quiet");
    // The -- ends the options, so a file whose name begins with a dash is still taken as a file.
    args.insert(args.end(), {"--", o.input});

    const std::string folder = program_folder();
    if (folder.empty()) {
        std::fprintf(stderr, "tonvale-cli: cannot find the folder of this program: %s\n",
                     std::strerror(errno));
        return kExitFailed;
    }
    const std::string program = folder + "/" + kPlayProgram;
    // argv points into these strings, so the vector must be complete before the pointers are taken
    // and must live until execv. The null pointer at the end is what marks the end of the list.
    std::vector<std::string> owned{kPlayProgram};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv throws away whatever stdio still holds in its buffers, so all output streams are
    // written out first.
    std::fflush(nullptr);
    // Past this point tonvale-play answers Ctrl+C itself.
    if (stop_requested()) {
        std::fprintf(stderr, "tonvale-cli: stopped before playing\n");
        return kExitFailed;
    }
    // Comes back only on failure, so the lines after it need no test.
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "tonvale-cli: cannot start %s: %s\n", program.c_str(),
                 std::strerror(errno));
    return kExitFailed;
}

std::function<int()> attach(CLI::App& app) {
    auto o = std::make_shared<PlayOptions>();
    app.add_option("FILE", o->input, "The audio file to play")->required()->type_name("");
    app.add_option("-s,--start", o->start, "Where playing starts (default: the beginning)")
        ->type_name("TIME");
    app.add_option("-e,--end", o->end, "Where playing stops, after --start (default: the end)")
        ->type_name("TIME");
    app.add_flag("-q,--quiet", o->quiet, "Print nothing on stderr but errors");
    app.footer(
        "Ctrl+C stops playing. On a terminal the position is shown as it plays.\n"
        "TIME: seconds (90, 90.5, 200ms), MM:SS(.fff) or HH:MM:SS(.fff), at most 3 decimals.");
    return [o] { return run_play(*o); };
}

const Registration reg({"play", "Play a file, or a stretch of it", attach});

}  // namespace
}  // namespace tonvale::cli
