// Whole playbacks through SDL's disk driver, which writes what the device
// would play at real-time pace. Every fixture is short, so each case runs in
// about the length of its file.

#include <cerrno>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "player/player.h"
#include "tests/player/device_capture.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using namespace tonvale::test;
using namespace std::chrono_literals;

namespace {

class Playback : public ::testing::Test {
  protected:
    void SetUp() override { av_log_set_level(AV_LOG_ERROR); }
    void TearDown() override {
        // A failed case never leaves a playback behind for the next one.
        player_request_stop();
        player_wait_closed();
    }
    // Plays `path` to its end (at most `limit_s` seconds).
    void play_to_end(const std::string& path, double limit_s = 8.0) {
        ASSERT_EQ(player_start(owner, path), 0) << path;
        EXPECT_TRUE(wait_closed_within(limit_s)) << "playback of " << path << " did not end";
    }
    DiskDevice device;
    PlayerOwner owner;
};

std::string wav_tone(const char* name, double freq, double seconds) {
    return fixture(name, tone_args(freq, seconds, 44100, 2));
}

}  // namespace

struct ToneCase {
    const char* name;
    double freq, seconds;
    int rate, channels;
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class PlaybackOfTone : public Playback, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(PlaybackOfTone, PlaysAtTheRightPitchAndLengthOnA44kStereoDevice) {
    const ToneCase& c = GetParam();
    play_to_end(fixture(c.name, tone_args(c.freq, c.seconds, c.rate, c.channels)));
    EXPECT_EQ(owner.playback_ended.load(), 1);
    EXPECT_EQ(owner.open_result.load(), 0);
    const auto s = device.left();
    const Sound sound = measure_sound(s);
    EXPECT_NEAR(sound.seconds(), c.seconds, 0.1) << "played " << sound.seconds() << " s";
    EXPECT_EQ(sound.longest_gap, 0u) << "a gap of " << sound.longest_gap << " samples";
    const std::size_t margin = static_cast<std::size_t>(0.1 * kDeviceRate);
    const double f = tone_frequency(s, sound.first + margin, sound.last - margin);
    EXPECT_NEAR(f, c.freq, c.freq * 0.01) << "measured " << f << " Hz";
    // The position ends where the file ends.
    EXPECT_NEAR(owner.playback_position_ms.load(), c.seconds * 1000, 100);
}

INSTANTIATE_TEST_SUITE_P(RatesAndLayouts, PlaybackOfTone,
                         ::testing::Values(ToneCase{"player-mono-48k.mp3", 440, 1.5, 48000, 1},
                                           ToneCase{"player-stereo-22k.flac", 1000, 1.5, 22050, 2},
                                           ToneCase{"player-stereo-44k.m4a", 660, 1.5, 44100, 2},
                                           // Sun audio stores a channel count but no layout.
                                           ToneCase{"player-3ch-32k.au", 550, 1.0, 32000, 3}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(Playback, PauseSilencesAndHoldsTheClockThenResumesInPlace) {
    const std::string path = wav_tone("player-pause.wav", 440, 1.5);
    ASSERT_EQ(player_start(owner, path), 0);
    ASSERT_TRUE(wait_for([&] { return owner.playback_position_ms.load() >= 400; }, 5));
    on_pause();
    EXPECT_TRUE(player_paused());
    std::this_thread::sleep_for(250ms);  // lets a device buffer already handed over finish
    const double held = owner.playback_position_ms.load();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(owner.playback_position_ms.load(), held) << "the clock moved while paused";
    EXPECT_FALSE(player_closed());
    on_pause();
    EXPECT_FALSE(player_paused());
    EXPECT_TRUE(wait_closed_within(5));
    EXPECT_EQ(owner.playback_ended.load(), 1);

    const Sound sound = measure_sound(device.left());
    // The pause shows as one silent stretch; around it the file plays once, whole.
    EXPECT_GE(sound.longest_gap, 0.4 * kDeviceRate) << "longest gap " << sound.longest_gap;
    EXPECT_NEAR(sound.seconds(), 1.5, 0.1);
}

TEST_F(Playback, SeeksLandAtTheTargetAndTheLaterOfTwoWins) {
    const std::string path = wav_tone("player-seek.wav", 440, 3.0);
    // Two seeks before the playback has carried out the first.
    ASSERT_EQ(player_start(owner, path), 0);
    player_seek_ms(500);
    player_seek_ms(2000);
    EXPECT_TRUE(wait_closed_within(6));
    EXPECT_NEAR(measure_sound(device.left()).seconds(), 1.0, 0.1);
    EXPECT_NEAR(owner.playback_position_ms.load(), 3000, 100);
}

TEST_F(Playback, SeekDuringPlaybackAfterTheFileWasReadToItsEnd) {
    const std::string path = wav_tone("player-seek.wav", 440, 3.0);
    ASSERT_EQ(player_start(owner, path), 0);
    // The whole file fits the queue, so reading is at its end by now.
    ASSERT_TRUE(wait_for([&] { return owner.playback_position_ms.load() >= 300; }, 5));
    player_seek_permille(800);  // 2.4 s
    ASSERT_TRUE(wait_for([&] { return owner.playback_position_ms.load() >= 2400; }, 5));
    EXPECT_LT(owner.playback_position_ms.load(), 2400 + 250) << "the clock did not follow the seek";
    EXPECT_TRUE(wait_closed_within(5));
    const double played = measure_sound(device.left()).seconds();
    // Up to the seek about 0.3 s (plus a device buffer), then the last 0.6 s.
    EXPECT_GT(played, 0.3 + 0.6 - 0.1);
    EXPECT_LT(played, 0.3 + 0.6 + 0.25);
}

TEST_F(Playback, CompressedSeekLandsAtOrJustBeforeTheTarget) {
    const std::string path = fixture("player-seek.mp3", tone_args(440, 3.0, 44100, 2));
    ASSERT_EQ(player_start(owner, path), 0);
    player_seek_ms(1500);
    EXPECT_TRUE(wait_closed_within(6));
    // What was heard is the file from the landing point to its end. An MP3
    // decoder restarted mid-stream loses up to a frame (26 ms) to its bit
    // reservoir, which shifts the measured landing by as much.
    const double landed_ms = 3000 - measure_sound(device.left()).seconds() * 1000;
    EXPECT_LE(landed_ms, 1500 + 50);
    EXPECT_GE(landed_ms, 1500 - 150);
    // The clock followed the first packet after the seek to the end.
    EXPECT_NEAR(owner.playback_position_ms.load(), 3000, 60);
}

TEST_F(Playback, StopAtEndsAtThatPositionWithoutPlayingPastIt) {
    const std::string path = wav_tone("player-pause.wav", 440, 1.5);
    ASSERT_EQ(player_start(owner, path), 0);
    player_seek_ms(300);
    player_stop_at_ms(800);
    EXPECT_TRUE(wait_closed_within(5));
    EXPECT_EQ(owner.playback_ended.load(), 1);
    EXPECT_NEAR(measure_sound(device.left()).seconds(), 0.5, 0.03);
    EXPECT_NEAR(owner.playback_position_ms.load(), 800, 1);
}

TEST_F(Playback, EndedIsReportedOnceAfterTheLastSample) {
    const std::string path = wav_tone("player-short.wav", 440, 1.0);
    ASSERT_EQ(player_start(owner, path), 0);
    ASSERT_TRUE(wait_for([&] { return owner.playback_ended.load() == 1; }, 5));
    EXPECT_GE(owner.playback_position_ms.load(), 1000 - 1);
    owner.playback_ended = 0;  // as the window's Play does
    EXPECT_TRUE(wait_closed_within(5));
    EXPECT_EQ(owner.playback_ended.load(), 0) << "the end was reported twice";
}

TEST_F(Playback, FileWithoutAudioOpensNoDeviceAndEndsOnStop) {
    const std::string path =
        fixture("player-video-only.mkv",
                {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=10:duration=1", "-c:v", "mpeg4"});
    ASSERT_EQ(player_start(owner, path), 0);
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(player_closed());
    EXPECT_EQ(owner.playback_ended.load(), 0);
    player_request_stop();
    EXPECT_TRUE(wait_closed_within(2));
    EXPECT_FALSE(device.opened());
    EXPECT_EQ(owner.playback_ended.load(), 0);
}

TEST_F(Playback, UnopenableFilesEndAtOnceAndLeaveThePlayerClosed) {
    TempDir dir;
    write_file(dir.file("empty.mp3"), "");
    write_file(dir.file("text.mp3"), "this is not audio, just a few words of text\n");
    const std::string cases[] = {dir.file("missing.mp3"), dir.file("empty.mp3"),
                                 dir.file("text.mp3"), dir.path().string()};
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        ASSERT_EQ(player_start(owner, path), 0);
        EXPECT_TRUE(wait_closed_within(3));
        EXPECT_EQ(owner.playback_ended.load(), 1);
        EXPECT_LT(owner.open_result.load(), 0);
    }
    EXPECT_FALSE(device.opened());
}

TEST_F(Playback, RefusesPathsItCannotHoldWithoutStarting) {
    TempDir dir;
    // The longest accepted path: 1023 bytes of UTF-8, through folders that
    // exist, to a file that does not.
    std::string longest = dir.path().string();
    while (longest.size() < kPlayerMaxPathBytes - 240) {
        longest += "/" + std::string(100, 'd');
        fs::create_directory(longest);
    }
    longest += "/";
    while (longest.size() < kPlayerMaxPathBytes - 2) longest += "\xc3\xa9";  // "é"
    while (longest.size() < kPlayerMaxPathBytes) longest += "a";
    ASSERT_EQ(longest.size(), kPlayerMaxPathBytes);
    const struct {
        std::string path;
        int expected;
    } cases[] = {
        {longest + "a", AVERROR(ENAMETOOLONG)},
        {"", AVERROR(EINVAL)},
        {std::string("a\0b.mp3", 7), AVERROR(EINVAL)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(player_start(owner, c.path), c.expected) << c.path.size() << " bytes";
        EXPECT_TRUE(player_closed());
    }
    ASSERT_EQ(player_start(owner, longest), 0);
    EXPECT_TRUE(wait_closed_within(3));
    EXPECT_EQ(owner.open_result.load(), AVERROR(ENOENT));
}

TEST_F(Playback, NewPlaybackWaitsForThePreviousToCloseAndEarlyStopsAreKept) {
    const std::string path = wav_tone("player-short.wav", 440, 1.0);
    ASSERT_EQ(player_start(owner, path), 0);
    PlayerOwner second;
    EXPECT_EQ(player_start(second, path), AVERROR(EBUSY));
    player_request_stop();  // while the first is still opening
    player_wait_closed();
    EXPECT_EQ(owner.playback_ended.load(), 0);
    EXPECT_LT(measure_sound(device.left()).seconds(), 0.15);

    // Started as soon as the previous one has closed, the next plays whole.
    DiskDevice dev;
    ASSERT_EQ(player_start(second, path), 0);
    EXPECT_TRUE(wait_closed_within(5));
    EXPECT_EQ(second.playback_ended.load(), 1);
    EXPECT_NEAR(measure_sound(dev.left()).seconds(), 1.0, 0.1);
}

TEST_F(Playback, DamagedFilesPlayWhatDecodesThenEnd) {
    TempDir dir;
    const std::string whole = fixture("player-damaged.mp3", tone_args(440, 2.0, 44100, 2));
    const std::string bytes = read_file(whole);
    write_file(dir.file("truncated.mp3"), bytes.substr(0, bytes.size() / 2));
    std::string corrupt = bytes;
    std::mt19937 rng(7);
    for (std::size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 2048; ++i)
        corrupt[i] = static_cast<char>(rng());
    write_file(dir.file("corrupt.mp3"), corrupt);

    const struct {
        std::string path;
        double min_s, max_s;
    } cases[] = {
        {dir.file("truncated.mp3"), 0.8, 1.15},
        {dir.file("corrupt.mp3"), 1.5, 2.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DiskDevice dev;
        play_to_end(c.path);
        EXPECT_EQ(owner.playback_ended.load(), 1);
        const double played = measure_sound(dev.left(), 300).seconds();
        EXPECT_GE(played, c.min_s);
        EXPECT_LE(played, c.max_s);
    }
}

TEST_F(Playback, FileDeletedWhilePlayingEndsCleanly) {
    TempDir dir;
    const std::string path = dir.file("going.wav");
    fs::copy_file(wav_tone("player-short.wav", 440, 1.0), path);
    ASSERT_EQ(player_start(owner, path), 0);
    ASSERT_TRUE(wait_for([&] { return owner.playback_position_ms.load() > 100; }, 5));
    fs::remove(path);
    EXPECT_TRUE(wait_closed_within(5));
    EXPECT_EQ(owner.playback_ended.load(), 1);
}

TEST_F(Playback, DeviceThatCannotOpenEndsThePlayback) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_EQ(player_start(owner, wav_tone("player-short.wav", 440, 1.0)), 0);
    EXPECT_TRUE(wait_closed_within(3));
    EXPECT_EQ(owner.playback_ended.load(), 1);
    EXPECT_EQ(owner.open_result.load(), AVERROR(EIO));
}
