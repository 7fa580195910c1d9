// Faults while the preview player runs: a sound device that cannot be
// opened, and the file changing under it. Each playback must end by itself
// (or on a stop) with the player closed; nothing is written to the file.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/input/av_input.h"
#include "player/player.h"
#include "tests/robustness/robust_test.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

// A given extension maps to one fixture name, used by both tests here, so a test that damages the
// file must work on a copy of its own.
std::string tone_file(const std::string& ext) {
    return fixture("robust-play-1500ms." + ext, tone_args(440, 1.5, 44100, 2));
}

}  // namespace

TEST(PlayerFaults, ADeviceThatCannotBeOpenedEndsThePlaybackWithAnError) {
    // Before the player touches SDL in this process.
    setenv("SDL_AUDIODRIVER", "tonvale_no_such_driver", 1);
    const std::string file = tone_file("mp3");
    const std::string before = test::read_file(file);
    // The second round shows that a failed playback leaves the player able to start again in the
    // same process.
    for (int round = 0; round < 2; ++round) {
        PlayerOwner owner;
        // Starting still returns 0 although no device can be opened; the error arrives later
        // through the owner's open_result.
        ASSERT_EQ(player_start(owner, file), 0);
        ASSERT_TRUE(eventually([] { return player_closed(); })) << "the player did not close";
        EXPECT_EQ(owner.playback_ended.load(), 1);
        EXPECT_EQ(owner.open_result.load(), AVERROR(EIO))
            << av_error_text(owner.open_result.load());
        // Requests after the failure change nothing and do not block.
        on_pause();
        player_seek_ms(500);
        player_request_stop();
    }
    EXPECT_EQ(test::read_file(file), before);
}

enum class Change { TruncateToAThird, TruncateToZero, Delete, OverwriteWithNoise };

struct ChangeCase {
    const char* name;
    const char* ext;
    Change change;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangedWhilePlaying : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedWhilePlaying, PlaybackEndsOrStops) {
    const ChangeCase& c = GetParam();
    // Declared before the owner, so the folder is removed only after the owner is destroyed.
    test::TempDir dir;
    const std::string file = dir.file(std::string("playing.") + c.ext);
    fs::copy_file(tone_file(c.ext), file);
    const std::string bytes = test::read_file(file);

    PlayerOwner owner;
    ASSERT_EQ(player_start(owner, file), 0);
    // Waits for a position above 0 so that the change hits a running playback; a player that has
    // already closed ends the wait too.
    ASSERT_TRUE(
        eventually([&] { return owner.playback_position_ms.load() > 0.0 || player_closed(); }));
    switch (c.change) {
        case Change::TruncateToAThird:
            fs::resize_file(file, bytes.size() / 3);
            break;
        case Change::TruncateToZero:
            fs::resize_file(file, 0);
            break;
        case Change::Delete:
            fs::remove(file);
            break;
        case Change::OverwriteWithNoise: {
            std::string noisy = bytes;
            // The first quarter and the length stay as they were: of 4000 bytes, 1000 to 3999 are
            // replaced. The noise depends only on the index, so each run writes the same bytes.
            for (std::size_t i = bytes.size() / 4; i < bytes.size(); ++i)
                noisy[i] = static_cast<char>((i * 2654435761u) >> 13);
            test::write_file(file, noisy);
            break;
        }
    }
    // Seeking makes the player read the changed part at once.
    player_seek_ms(1200);
    // Half of 1.5 s is about 750 ms, so this jumps back from 1200 ms. In the WAV cut to a third,
    // audio stops near 500 ms, and both targets lie past it.
    player_seek_permille(500);
    // Checked before the stop request, which could otherwise be what ended the playback. The
    // result is only expected, not asserted, so the stop and the wait for closing still run.
    const bool ended = eventually([&] { return owner.playback_ended.load() == 1; });
    EXPECT_TRUE(ended) << "the playback did not reach its end";
    player_request_stop();
    ASSERT_TRUE(eventually([] { return player_closed(); })) << "the player did not close";
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    PlayerFaults, ChangedWhilePlaying,
    testing::Values(ChangeCase{"mp3_truncated", "mp3", Change::TruncateToAThird},
                    ChangeCase{"mp3_emptied", "mp3", Change::TruncateToZero},
                    ChangeCase{"mp3_deleted", "mp3", Change::Delete},
                    ChangeCase{"mp3_noise", "mp3", Change::OverwriteWithNoise},
                    ChangeCase{"wav_truncated", "wav", Change::TruncateToAThird},
                    ChangeCase{"flac_emptied", "flac", Change::TruncateToZero},
                    ChangeCase{"flac_noise", "flac", Change::OverwriteWithNoise}),
    [](const auto& info) { return std::string(info.param.name); });
