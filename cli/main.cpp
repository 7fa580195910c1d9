/*
 * Runs the program: commands that registered themselves become CLI11 subcommands, the command line
 * is parsed, and the chosen one's runner supplies the exit status. Each command's attach() sets up
 * its options and returns the function to call after parsing, so nothing of a command's work runs
 * on a wrong command line. Help, version and command results all pass through finished(), which
 * checks that stdout really took what was printed.
 */
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/stop_signals.h"
#include "engine/input/ffmpeg_library.h"

namespace tonvale::cli {

// Built on first use, so a Registration constructed during static initialization in another source
// file finds the list ready, whatever the order of initialization.
static std::vector<Command>& registry() {
    static std::vector<Command> list;
    return list;
}

Registration::Registration(Command command) { registry().push_back(command); }

const std::vector<Command>& commands() { return registry(); }

}  // namespace tonvale::cli

namespace {

constexpr const char* kDescription =
    "tonvale-cli cuts a clip out of an audio file, splits one into parts, joins audio files\n"
    "into one (MP3 or another format), plays a file and tells how each file would be judged,\n"
    "with the engine of the Tonvale window.";

constexpr const char* kFooter =
    "Run 'tonvale-cli COMMAND --help' for the arguments of a command.\n"
    "Exit status: 0 done; 1 a wrong command line (nothing was written); 2 a file or\n"
    "folder was refused, the work failed or it was stopped.";

// Whether all that was printed on stdout reached it; says why not on stderr.
// A full disk or a closed file behind stdout (`> /dev/full`) is a failure,
// not a silent loss of the output's names.
bool stdout_written() {
    // Buffered text meets a full disk only when it is flushed, so both streams are flushed before
    // their error states are read.
    tonvale::cli::flush_stdout();
    std::cout.flush();
    if (!std::ferror(stdout) && std::cout.good()) return true;
    const int err = tonvale::cli::stdout_error();
    // The cause is lost when the stream failed in a flush of its own.
    std::fprintf(stderr, "tonvale-cli: cannot write to standard output%s%s%s\n",
                 err != 0 && err != EIO ? " (" : "",
                 err != 0 && err != EIO ? std::strerror(err) : "",
                 err != 0 && err != EIO ? ")" : "");
    return false;
}

// The command's exit status, made a failure when stdout was not written.
int finished(int status) {
    // Only a success is changed; a status that already tells of a failure is kept.
    if (!stdout_written() && status == tonvale::cli::kExitOk) return tonvale::cli::kExitFailed;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first so that a signal during the setup below is caught as well.
    tonvale::cli::catch_stop_signals();
    using namespace tonvale::cli;
    tonvale::silence_ffmpeg_log();

    CLI::App app{kDescription, "tonvale-cli"};
    app.set_version_flag("-V,--version", std::function<std::string()>(version_text),
                         "Print the versions of this program, "
                         "FFmpeg and SDL");
    app.set_help_flag("-h,--help", "Print this help");
    app.require_subcommand(1, 1);
    app.footer(kFooter);
    app.get_formatter()->column_width(34);

    // Sorted in a copy, because the order of registration across source files is not fixed; help
    // and the list of names then read the same in every build.
    std::vector<Command> sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::string(a.name) < b.name; });
    std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
    for (const auto& c : sorted) {
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        sub->set_help_flag("-h,--help", "Print this help");
        runners.emplace_back(sub, c.attach(*sub));
    }

    // CLI11 would only say that a command is missing.
    const bool known = argc > 1 && std::any_of(sorted.begin(), sorted.end(), [&](const Command& c) {
                           return std::string(c.name) == argv[1];
                       });
    // A first argument starting with "-" is left to CLI11, as it may be --help or --version. An
    // empty one counts as an unknown command.
    if (argc > 1 && argv[1][0] != '-' && !known) {
        std::string names;
        for (const auto& c : sorted) names += std::string(names.empty() ? "" : ", ") + c.name;
        std::fprintf(stderr, "tonvale-cli: unknown command '%s'; the commands are %s\n", argv[1],
                     names.c_str());
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CLI11 derives its help and version requests from ParseError, so they must be caught
        // ahead of it or they would end as usage errors.
        return finished(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return finished(app.exit(e));
    } catch (const CLI::ParseError& e) {
        std::string where = "tonvale-cli";
        // Adds the subcommand reached before the error, so the hint points at the help of that
        // command and not at the general one.
        for (const auto* sub : app.get_subcommands()) where += " " + sub->get_name();
        std::fprintf(stderr, "%s: %s\nRun '%s --help' for the usage.\n", where.c_str(), e.what(),
                     where.c_str());
        return kExitUsage;
    }
    // Exactly one subcommand is required above, so one runner is called; the return after the loop
    // is a fallback.
    for (auto& [sub, run] : runners)
        if (sub->parsed()) return finished(run());
    return kExitUsage;
}
