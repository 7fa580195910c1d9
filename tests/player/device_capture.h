#pragma once
// What SDL's disk audio driver wrote, read back as 44.1 kHz signed 16-bit
// stereo, and measures of it. Also helpers to run a playback to its end
// without ever blocking a test for good.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "tests/support/fixtures.h"

namespace tonvale::test {

inline constexpr double kDeviceRate = 44100.0;

// Makes SDL's next audio device write to a file in a fresh folder.
class DiskDevice {
  public:
    DiskDevice() : file_(dir_.file("device.raw")) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
    const std::string& file() const { return file_; }
    bool opened() const { return fs::exists(file_); }
    // Left channel of what the device was given.
    std::vector<std::int16_t> left() const {
        const std::string bytes = opened() ? read_file(file_) : std::string();
        std::vector<std::int16_t> out(bytes.size() / 4);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[4 * i]) |
                                               (static_cast<std::uint8_t>(bytes[4 * i + 1]) << 8));
        return out;
    }

  private:
    TempDir dir_;
    std::string file_;
};

// Sample frames of sound: from the first to the last loud sample, less every
// silent run longer than 10 ms inside (a pause or a gap).
struct Sound {
    std::size_t first = 0, last = 0;  // first and one past the last loud sample
    std::size_t longest_gap = 0;      // longest silent run inside, in samples
    std::size_t gaps_total = 0;       // sum of silent runs longer than 10 ms inside
    double seconds() const {
        return last > first ? (last - first - gaps_total) / kDeviceRate : 0.0;
    }
};

inline Sound measure_sound(const std::vector<std::int16_t>& s, int threshold = 300) {
    Sound r;
    std::size_t run_start = 0;
    bool seen = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) < threshold) continue;
        if (!seen) {
            r.first = i;
            seen = true;
        } else {
            const std::size_t gap = i - run_start;
            if (gap > kDeviceRate / 100) {
                r.gaps_total += gap;
                r.longest_gap = std::max(r.longest_gap, gap);
            }
        }
        run_start = i + 1;
        r.last = i + 1;
    }
    return r;
}

// Frequency of a tone from its rising zero crossings (with hysteresis) over
// [from, to) samples.
inline double tone_frequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int crossings = 0;
    std::size_t first_cross = 0, last_cross = 0;
    bool low = false;
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
        if (s[i] < -300) low = true;
        if (low && s[i] > 300) {
            low = false;
            if (crossings == 0) first_cross = i;
            last_cross = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * kDeviceRate / static_cast<double>(last_cross - first_cross);
}

// Polls `ready` every 5 ms for up to `seconds`.
inline bool wait_for(const std::function<bool()>& ready, double seconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Waits for the playback to close; stops it after `seconds` so a fault
// cannot hang the test (and returns false then).
inline bool wait_closed_within(double seconds) {
    if (wait_for([] { return player_closed(); }, seconds)) return true;
    player_request_stop();
    player_wait_closed();
    return false;
}

}  // namespace tonvale::test
