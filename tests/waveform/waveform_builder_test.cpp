#include "engine/waveform/waveform_builder.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/waveform/waveform_peaks.h"
#include "tests/waveform/waveform_fixtures.h"

namespace tonvale {
namespace {

using test::eventually;
using test::fixture;
using test::step_file;

std::string describe(const WaveformPeaks& p) {
    std::ostringstream s;
    s << "status " << static_cast<int>(p.status()) << ", error " << p.error() << ", columns "
      << p.columns_done() << "/" << p.columns() << ", duration_us " << p.duration_us();
    return s.str();
}

std::shared_ptr<WaveformPeaks> build_now(const std::string& path, int columns) {
    auto peaks = std::make_shared<WaveformPeaks>(columns);
    std::atomic<bool> stop{false};
    build_waveform(path, *peaks, stop);
    return peaks;
}

// ---- The reducer on hand-made samples -------------------------------------

TEST(PeakReducer, SplitsFramesIntoColumnsByPosition) {
    // 4 columns over 8 expected frames of interleaved stereo: 2 frames each.
    std::vector<WaveformColumn> out(4);
    PeakReducer r(out.data(), 4, 8);
    const std::int16_t samples[] = {0,     0,       // column 0: silence
                                    0,     0,       //
                                    16384, -16384,  // column 1: ±0.5
                                    -8192, 8192,    //
                                    32767, -32768,  // column 2: full scale
                                    0,     0};      //
    const void* planes[] = {samples};
    r.add<std::int16_t>(planes, false, 2, 3);  // frame boundaries need not match columns
    EXPECT_EQ(r.columns_done(), 1);
    r.add<std::int16_t>(planes, false, 2, 0);
    const void* rest[] = {samples + 6};
    r.add<std::int16_t>(rest, false, 2, 3);
    EXPECT_EQ(r.columns_done(), 3);  // frame 6 opened column 3, so column 2 is final
    r.finish();
    ASSERT_EQ(r.columns_done(), 4);

    EXPECT_FLOAT_EQ(out[0].min, 0.0f);
    EXPECT_FLOAT_EQ(out[0].max, 0.0f);
    EXPECT_FLOAT_EQ(out[1].min, -0.5f);
    EXPECT_FLOAT_EQ(out[1].max, 0.5f);
    EXPECT_NEAR(out[1].rms, std::sqrt((2 * 0.25 + 2 * 0.0625) / 4), 1e-6);
    EXPECT_FLOAT_EQ(out[2].min, -1.0f);
    EXPECT_NEAR(out[2].max, 32767.0 / 32768.0, 1e-6);
    // The fourth column never got a frame: it stays flat.
    EXPECT_FLOAT_EQ(out[3].min, 0.0f);
    EXPECT_FLOAT_EQ(out[3].max, 0.0f);
}

TEST(PeakReducer, PlanarFormatsAndFramesBeyondTheExpectedLength) {
    // Planar unsigned 8-bit, 2 columns over 2 expected frames, fed 5 frames:
    // the three extra frames land in the last column.
    std::vector<WaveformColumn> out(2);
    PeakReducer r(out.data(), 2, 2);
    const std::uint8_t left[] = {128, 128, 128, 0, 128};
    const std::uint8_t right[] = {192, 128, 255, 128, 128};
    const void* planes[] = {left, right};
    r.add<std::uint8_t>(planes, true, 2, 5);
    r.finish();
    EXPECT_FLOAT_EQ(out[0].min, 0.0f);
    EXPECT_FLOAT_EQ(out[0].max, 0.5f);
    EXPECT_FLOAT_EQ(out[1].min, -1.0f);
    EXPECT_NEAR(out[1].max, 127.0 / 128.0, 1e-6);

    // More columns than frames: the columns between frames are flat, none is skipped.
    std::vector<WaveformColumn> many(10);
    PeakReducer m(many.data(), 10, 3);
    const double d[] = {0.25, -0.75, 0.5};
    const void* dp[] = {d};
    m.add<double>(dp, false, 1, 3);
    m.finish();
    float lo = 0, hi = 0;
    for (const auto& c : many) lo = std::min(lo, c.min), hi = std::max(hi, c.max);
    EXPECT_FLOAT_EQ(lo, -0.75f);
    EXPECT_FLOAT_EQ(hi, 0.5f);
    EXPECT_EQ(m.columns_done(), 10);
}

// ---- Whole files --------------------------------------------------------

struct StepCase {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> codec_args;
    int smear = 0;  // columns before the step where a lossy codec's pre-echo may show
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class SilenceThenTone : public ::testing::TestWithParam<StepCase> {};

// 2 s of silence, then a tone at 0.95 of full scale up to 5 s: columns before
// the step are flat, columns after it full height, and the first loud column
// is the one that holds t = 2 s (within one column).
TEST_P(SilenceThenTone, FlatThenFullHeightAtTheRightColumn) {
    const StepCase& c = GetParam();
    const double silent_s = 2.0, total_s = 5.0;
    const std::string path =
        step_file(c.name, silent_s, total_s, 0.95, c.rate, c.channels, c.codec_args);
    const int columns = 655;
    auto peaks = build_now(path, columns);
    ASSERT_EQ(peaks->status(), WaveformStatus::Done) << describe(*peaks);
    ASSERT_EQ(peaks->columns_done(), columns) << describe(*peaks);
    EXPECT_NEAR(peaks->duration_us(), total_s * 1e6, 0.05e6) << describe(*peaks);

    const auto cols = peaks->done_columns();
    const int expected_step = static_cast<int>(silent_s / (peaks->duration_us() / 1e6) * columns);
    int first_loud = -1;
    for (int i = 0; i < columns; ++i)
        if (cols[i].max > 0.5f) {
            first_loud = i;
            break;
        }
    EXPECT_NEAR(first_loud, expected_step, 1) << c.name;
    for (int i = 0; i < expected_step - 1 - c.smear; ++i)
        ASSERT_LT(cols[i].max - cols[i].min, 0.02f)
            << c.name << ": column " << i << " should be flat";
    // A container may report a little more than the decoder gives (an MP3's
    // padding); the columns past the decoded end are flat, so stop before them.
    const int decoded_end = static_cast<int>(total_s / (peaks->duration_us() / 1e6) * columns);
    for (int i = expected_step + 2; i < decoded_end - 1; ++i) {
        ASSERT_GT(cols[i].max, 0.85f) << c.name << ": column " << i;
        ASSERT_LT(cols[i].min, -0.85f) << c.name << ": column " << i;
        ASSERT_NEAR(cols[i].rms, 0.95 / std::sqrt(2.0), 0.08) << c.name << ": column " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SampleFormats, SilenceThenTone,
    ::testing::Values(StepCase{"wf_step_u8.wav", 8000, 1, {"-c:a", "pcm_u8"}},
                      StepCase{"wf_step_s16.wav", 11025, 2, {"-c:a", "pcm_s16le"}},
                      StepCase{"wf_step_s24.wav", 8000, 1, {"-c:a", "pcm_s24le"}},
                      StepCase{"wf_step_f64.wav", 8000, 2, {"-c:a", "pcm_f64le"}},
                      StepCase{"wf_step.flac", 16000, 2, {"-c:a", "flac"}},
                      StepCase{"wf_step.mp3", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"}, 3},
                      StepCase{"wf_step.ogg", 22050, 1, {"-c:a", "libvorbis", "-q:a", "4"}, 3}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Only a stretch: 2 s of silence then a tone, and the stretch [1.5 s, 2.5 s)
// in 100 columns: the step lands in the middle column, wherever the seek
// lands in the file.
TEST(WaveformBuild, AStretchSpansItsColumnsWithTheStepInTheMiddle) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int smear;
    };
    const Case cases[] = {{"wf_range.wav", {"-c:a", "pcm_s16le"}, 0},
                          {"wf_range.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 4}};
    for (const Case& c : cases) {
        const std::string path = step_file(c.name, 2.0, 5.0, 0.95, 44100, 1, c.args);
        auto peaks = std::make_shared<WaveformPeaks>(100);
        std::atomic<bool> stop{false};
        build_waveform_range(path, *peaks, 1'500'000, 2'500'000, stop);
        ASSERT_EQ(peaks->status(), WaveformStatus::Done) << c.name << " " << describe(*peaks);
        ASSERT_EQ(peaks->columns_done(), 100) << c.name;
        EXPECT_EQ(peaks->duration_us(), 1'000'000) << c.name;
        const auto cols = peaks->done_columns();
        int first_loud = -1;
        for (int i = 0; i < 100 && first_loud < 0; ++i)
            if (cols[i].max > 0.5f) first_loud = i;
        // An MP3 starts a little late (the encoder's delay), so its step may
        // sit a column or two later.
        EXPECT_NEAR(first_loud, 50, 2 + c.smear / 2) << c.name;
        for (int i = 0; i < 48 - c.smear; ++i) ASSERT_LT(cols[i].max, 0.02f) << c.name << " " << i;
        for (int i = 50 + c.smear; i < 100; ++i)
            ASSERT_GT(cols[i].max, 0.85f) << c.name << " " << i;
    }
}

TEST(WaveformBuild, UnusableFilesFailWithACode) {
    test::TempDir dir;
    test::write_file(dir.file("noise.mp3"), std::string(4096, '\x5a'));
    test::write_file(dir.file("empty.wav"), "");
    test::write_file(dir.file("text.mp3"), "this is not audio at all\n");
    for (const std::string name : {"noise.mp3", "empty.wav", "text.mp3", "missing.flac"}) {
        auto peaks = build_now(dir.file(name), 100);
        EXPECT_EQ(peaks->status(), WaveformStatus::Failed) << name << ": " << describe(*peaks);
        EXPECT_LT(peaks->error(), 0) << name;
        EXPECT_EQ(peaks->columns_done(), 0) << name;
    }
}

TEST(WaveformBuild, TruncatedFileKeepsTheColumnsItCouldDecode) {
    const std::string whole =
        step_file("wf_trunc_src.mp3", 0.0, 6.0, 0.9, 22050, 1, {"-c:a", "libmp3lame"});
    test::TempDir dir;
    const std::string bytes = test::read_file(whole);
    test::write_file(dir.file("half.mp3"), bytes.substr(0, bytes.size() / 2));
    auto peaks = build_now(dir.file("half.mp3"), 200);
    ASSERT_EQ(peaks->status(), WaveformStatus::Done) << describe(*peaks);
    const auto cols = peaks->done_columns();
    ASSERT_EQ(cols.size(), 200u);
    // Whatever length the demuxer estimates, the decoded part is loud and the
    // part it could not reach is flat.
    int loud = 0;
    for (const auto& c : cols) loud += c.max > 0.5f;
    EXPECT_GT(loud, 20) << describe(*peaks);
    EXPECT_GT(cols[5].max, 0.5f);
}

TEST(WaveformBuilder, ASecondStartCancelsTheFirstBuild) {
    const std::string long_file = test::long_mp3("wf_long_30min.mp3", 1800.0, 8000);
    WaveformBuilder builder;
    auto first = builder.start(long_file, 655);
    ASSERT_TRUE(eventually([&] { return first->columns_done() > 0 || first->finished(); }))
        << describe(*first);
    ASSERT_FALSE(first->finished())
        << "the build ended before it could be cancelled: " << describe(*first);

    const std::string short_file =
        step_file("wf_step_s16.wav", 2.0, 5.0, 0.95, 11025, 2, {"-c:a", "pcm_s16le"});
    auto second = builder.start(short_file, 655);
    // start() returns only after the first build's thread has ended: cancelled
    // part-way, or, on a fast machine, finished in the moment before the call.
    const WaveformStatus ended = first->status();
    EXPECT_TRUE(ended == WaveformStatus::Cancelled || ended == WaveformStatus::Done)
        << describe(*first);
    if (ended == WaveformStatus::Cancelled) {
        EXPECT_LT(first->columns_done(), first->columns());
    }
    ASSERT_TRUE(eventually([&] { return second->finished(); })) << describe(*second);
    EXPECT_EQ(second->status(), WaveformStatus::Done) << describe(*second);
}

TEST(WaveformBuilder, CancelAndDestroyDuringABuildEndCleanly) {
    const std::string long_file = test::long_mp3("wf_long_30min.mp3", 1800.0, 8000);
    std::shared_ptr<const WaveformPeaks> kept;
    {
        WaveformBuilder builder;
        kept = builder.start(long_file, 300);
        EXPECT_TRUE(builder.running());
        builder.cancel();
        EXPECT_FALSE(builder.running());
        EXPECT_EQ(kept->status(), WaveformStatus::Cancelled) << describe(*kept);
        builder.cancel();  // twice is harmless
        kept = builder.start(long_file, 300);
    }  // destroyed while the second build runs
    EXPECT_EQ(kept->status(), WaveformStatus::Cancelled) << describe(*kept);
    // The columns published before the cancel stay readable.
    for (const auto& c : kept->done_columns()) EXPECT_LE(c.min, c.max);
}

}  // namespace
}  // namespace tonvale
