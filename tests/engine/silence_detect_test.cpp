// Silence detection: the scanner on samples made here, and the streaming
// scan of made-up files.

#include "engine/split/silence_detect.h"

#include <atomic>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "tests/support/fixtures.h"

using namespace tonvale;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

TEST(SilenceScanner, FindsRunsAtLeastTheMinimumAcrossFeedsAndChannels) {
    const int rate = 1000;
    // Two channels. Left is quiet over [100, 700) and [800, 850) and from
    // 900 to the end; right is loud at 400 only.
    std::vector<float> left(1000, 0.5f), right(1000, 0.001f);
    for (int i = 100; i < 700; ++i) left[i] = 0.001f;
    for (int i = 800; i < 850; ++i) left[i] = -0.005f;
    for (int i = 900; i < 1000; ++i) left[i] = 0.0f;
    right[400] = -0.9f;
    SilenceScanner scanner(rate, -40.0, 0.1);
    // Fed in uneven pieces, planar for the first half and interleaved after.
    for (int from = 0; from < 500; from += 137) {
        const int n = std::min(137, 500 - from);
        const float* planes[] = {left.data() + from, right.data() + from};
        scanner.feed_planar(planes, 2, n);
    }
    std::vector<float> mixed;
    for (int i = 500; i < 1000; ++i) mixed.insert(mixed.end(), {left[i], right[i]});
    scanner.feed_interleaved(mixed.data(), 2, 250);
    scanner.feed_interleaved(mixed.data() + 500, 2, 250);
    scanner.finish();
    const auto& found = scanner.silences();
    ASSERT_EQ(found.size(), 3u);  // [100,400), [401,700), [900,1000); [800,850) is too short
    EXPECT_DOUBLE_EQ(found[0].start_s, 0.1);
    EXPECT_DOUBLE_EQ(found[0].end_s, 0.4);
    EXPECT_DOUBLE_EQ(found[1].start_s, 0.401);
    EXPECT_DOUBLE_EQ(found[1].end_s, 0.7);
    EXPECT_DOUBLE_EQ(found[2].end_s, 1.0);
    // The last one ends the input: no split there.
    const auto points = silence_split_points(found, 1.0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0], 0.25, 1e-9);
    EXPECT_NEAR(points[1], 0.5505, 1e-9);
}

// Tone, 2 s of silence, tone, 0.3 s of silence, tone: at -40 dBFS and a
// minimum of 1 s, one split point in the middle of the long silence.
TEST(SilenceScan, OneSplitPointInTheLongSilenceOfAMadeUpFile) {
    const std::string expr =
        "aevalsrc=exprs='if(between(t\\,3\\,5)+between(t\\,8\\,8.3)\\,0\\,0.5*sin(2*PI*440*t))':"
        "s=44100:d=11.3";
    for (const char* name : {"silence_gaps.wav", "silence_gaps.mp3", "silence_gaps.flac"}) {
        const std::string path = test::fixture(name, {"-f", "lavfi", "-i", expr, "-ac", "2"});
        std::atomic<int> percent{-1};
        const SilenceScan scan = scan_silences(path, -40.0, 1.0, nullptr, &percent);
        ASSERT_EQ(scan.error, 0) << name << ": " << scan.what;
        EXPECT_EQ(percent.load(), 100) << name;
        EXPECT_NEAR(scan.length_s, 11.3, 0.03) << name;
        const auto points = silence_split_points(scan.silences, scan.length_s);
        ASSERT_EQ(points.size(), 1u) << name;
        EXPECT_NEAR(points[0], 4.0, 0.020) << name;
    }
}

TEST(SilenceScan, FailuresAndAStopAreReported) {
    test::TempDir dir;
    test::write_file(dir.file("junk.mp3"), std::string(4000, 'x'));
    EXPECT_LT(scan_silences(dir.file("junk.mp3"), -40, 1).error, 0);
    EXPECT_LT(scan_silences(dir.file("missing.wav"), -40, 1).error, 0);
    const std::string path = test::fixture("tone_2s_44k.wav", test::tone_args(440, 2, 44100, 1));
    std::atomic<std::uint8_t> stop{1};
    EXPECT_EQ(scan_silences(path, -40, 1, &stop).error, AVERROR_EXIT);
}

}  // namespace
