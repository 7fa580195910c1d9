// Measures the preview player on real files through SDL's dummy driver (which
// consumes audio at real-time pace). One measure per run:
//   player_bench latency FILE [RUNS]   player_start to the first samples handed to the device
//   player_bench seek FILE [RUNS]      seek request to the first samples from the new place
//   player_bench cpu FILE SECONDS      CPU time of the whole process per second of playing
//   player_bench memory FILE SECONDS   resident memory while playing and while paused
// Prints one "name value unit" line per figure.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "player/player.h"

using namespace tonvale;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool wait_until(const PlayerOwner& owner, double min_position_ms, double limit_s) {
    const auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(limit_s * 1000));
    while (owner.playback_position_ms.load() < min_position_ms) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

void stop_and_wait() {
    player_request_stop();
    player_wait_closed();
}

void report(const char* name, std::vector<double> v, const char* unit) {
    std::sort(v.begin(), v.end());
    if (std::getenv("PLAYER_BENCH_ALL"))
        for (double x : v) std::printf("%s_sample %.1f %s\n", name, x, unit);
    double sum = 0;
    for (double x : v) sum += x;
    std::printf("%s_median %.1f %s\n%s_max %.1f %s\n%s_mean %.1f %s\n", name, v[v.size() / 2], unit,
                name, v.back(), unit, name, sum / v.size(), unit);
}

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == field) {
            in >> value;
            return value;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int latency(const std::string& file, int runs) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        PlayerOwner owner;
        const auto t0 = Clock::now();
        if (player_start(owner, file) != 0) return 2;
        if (!wait_until(owner, 0.001, 5)) return 2;
        v.push_back(ms_since(t0));
        stop_and_wait();
    }
    report("start_to_first_audio", v, "ms");
    return 0;
}

int seek(const std::string& file, int runs) {
    PlayerOwner owner;
    if (player_start(owner, file) != 0) return 2;
    if (!wait_until(owner, 500, 5)) return 2;
    const double duration = player_duration_ms();
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        // Alternate far ahead and far back, away from the current place.
        const double target = (i % 2 ? 0.2 : 0.7) * duration + i * 100;
        const auto t0 = Clock::now();
        player_seek_ms(target);
        // The position moves only when samples are handed over; after the
        // seek the first ones lie at (or just before) the target.
        const auto until = Clock::now() + 5s;
        for (;;) {
            const double p = owner.playback_position_ms.load();
            if (p > target - 1000 && p < target + 1000) break;
            if (Clock::now() > until) return 2;
            std::this_thread::sleep_for(200us);
        }
        v.push_back(ms_since(t0));
        std::this_thread::sleep_for(300ms);
    }
    stop_and_wait();
    report("seek_to_audio", v, "ms");
    return 0;
}

int cpu(const std::string& file, double seconds) {
    PlayerOwner owner;
    const double c0 = cpu_seconds();
    const auto t0 = Clock::now();
    if (player_start(owner, file) != 0) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    const double wall = ms_since(t0) / 1000.0;
    const double used = cpu_seconds() - c0;
    stop_and_wait();
    std::printf("cpu_while_playing %.2f %%_of_a_core\n", 100.0 * used / wall);
    std::printf("cpu_seconds %.3f s\nwall_seconds %.3f s\n", used, wall);
    return 0;
}

int memory(const std::string& file, double seconds) {
    PlayerOwner owner;
    const long before = status_kb("VmRSS:");
    if (player_start(owner, file) != 0) return 2;
    long peak_playing = 0;
    for (int i = 0; i < seconds * 10; ++i) {
        std::this_thread::sleep_for(100ms);
        peak_playing = std::max(peak_playing, status_kb("VmRSS:"));
    }
    on_pause();  // while paused the read thread fills the queue to its limit
    long peak_paused = 0;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(100ms);
        peak_paused = std::max(peak_paused, status_kb("VmRSS:"));
    }
    stop_and_wait();
    std::printf("rss_before %ld KB\nrss_growth_playing %ld KB\nrss_growth_paused %ld KB\n", before,
                peak_playing - before, peak_paused - before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: player_bench latency|seek|cpu|memory FILE [N]\n");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    av_log_set_level(AV_LOG_QUIET);
    const std::string mode = argv[1], file = argv[2];
    const double n = argc > 3 ? std::atof(argv[3]) : 0;
    if (mode == "latency") return latency(file, n > 0 ? static_cast<int>(n) : 10);
    if (mode == "seek") return seek(file, n > 0 ? static_cast<int>(n) : 10);
    if (mode == "cpu") return cpu(file, n > 0 ? n : 10);
    if (mode == "memory") return memory(file, n > 0 ? n : 3);
    return 1;
}
