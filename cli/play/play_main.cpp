// tonvale-play, run by "tonvale-cli play", which checks the user's arguments
// and hands on "[--start TIME] [--end TIME] [--quiet] -- FILE": plays the
// file, or the stretch between the two points, through the window's player.
// (Run with "--sdl-version" alone, for tonvale-cli --version, it prints the
// SDL version it runs with.) A program of its own so that only playing loads
// SDL and its audio libraries; its texts speak as tonvale-cli, the command
// the user typed.

#include <chrono>
#include <cstdio>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <SDL2/SDL_version.h>

#include "cli/command.h"
#include "engine/input/ffmpeg_library.h"
#include "engine/job/failure_cause.h"
#include "engine/time/time_code.h"
#include "engine/time/user_time.h"
#include "player/player.h"

namespace tonvale::cli {
namespace {

volatile sig_atomic_t interrupted = 0;

void on_signal(int) { interrupted = 1; }

struct PlayArgs {
    std::string path;
    int start_ms = -1;  // -1: not given
    int end_ms = -1;
    bool quiet = false;
};

// The form tonvale-cli hands on; anything else is refused.
bool parse_args(const std::vector<std::string>& args, PlayArgs& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "--start" || a == "--end") && i + 1 < args.size()) {
            const UserTime t = parse_user_time(args[++i]);
            if (!t.ok()) return false;
            (a == "--start" ? out.start_ms : out.end_ms) = t.ms;
        } else if (a == "--quiet") {
            out.quiet = true;
        } else if (a == "--" && i + 2 == args.size()) {
            out.path = args[i + 1];
            break;
        } else {
            return false;
        }
    }
    return !out.path.empty() && (out.end_ms < 0 || out.end_ms > std::max(out.start_ms, 0));
}

int run_play(const std::vector<std::string>& args) {
    PlayArgs p;
    if (!parse_args(args, p)) {
        std::fprintf(stderr, "tonvale-play: run it through 'tonvale-cli play' (see its --help)\n");
        return kExitUsage;
    }
    silence_ffmpeg_log();

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    PlayerOwner owner;
    const int started = player_start(owner, p.path);
    if (started < 0) {
        std::fprintf(stderr, "tonvale-cli: cannot play %s: %s\n", p.path.c_str(),
                     failure_cause_text(started).c_str());
        return kExitFailed;
    }
    if (p.start_ms > 0) player_seek_ms(p.start_ms);
    if (p.end_ms >= 0) player_stop_at_ms(p.end_ms);

    const bool show_position = !p.quiet && isatty(STDERR_FILENO);
    std::string shown;
    bool stop_asked = false;
    while (!player_closed()) {
        if (interrupted && !stop_asked) {
            player_request_stop();
            stop_asked = true;
        }
        if (show_position) {
            const std::string text =
                format_time_code(static_cast<int>(owner.playback_position_ms.load())) + " / " +
                format_time_code(static_cast<int>(player_duration_ms()));
            if (text != shown) {
                std::fprintf(stderr, "\r%s", text.c_str());
                shown = text;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    player_wait_closed();
    if (show_position && !shown.empty()) std::fprintf(stderr, "\n");

    if (const int r = owner.open_result.load(); r < 0) {
        std::fprintf(stderr, "tonvale-cli: cannot play %s: %s\n", p.path.c_str(),
                     failure_cause_text(r).c_str());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace
}  // namespace tonvale::cli

int main(int argc, char** argv) {
    // Asked by "tonvale-cli --version": the SDL this program runs with.
    if (argc == 2 && std::string(argv[1]) == "--sdl-version") {
        SDL_version v;
        SDL_GetVersion(&v);
        std::printf("%d.%d.%d\n", v.major, v.minor, v.patch);
        return 0;
    }
    return tonvale::cli::run_play(std::vector<std::string>(argv + 1, argv + argc));
}
