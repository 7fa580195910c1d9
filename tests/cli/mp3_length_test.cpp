// tonvale-cli on VBR MP3 files without an Info frame, whose length FFmpeg
// only guesses from the bit rate of their first frames: the probe, the
// split points and the cut's start are checked against the true length.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;

using tonvale::test::cli;
using tonvale::test::lines;

namespace {

std::string seconds_text(long long ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
    return text;
}

// Stretches of seeded noise ("loud") and silence ("quiet"), one after the
// other, in a libmp3lame VBR file with no Info frame.
std::string vbr_file(const std::string& name, const std::vector<std::pair<bool, int>>& parts) {
    std::vector<std::string> args;
    int seed = 1;
    for (const auto& [loud, seconds] : parts) {
        const std::string d = std::to_string(seconds);
        args.insert(
            args.end(),
            {"-f", "lavfi", "-i",
             loud ? "anoisesrc=a=0.8:sample_rate=44100:seed=" + std::to_string(seed++) + ":d=" + d
                  : "anullsrc=channel_layout=mono:sample_rate=44100:d=" + d});
    }
    std::string graph;
    for (std::size_t k = 0; k < parts.size(); ++k) graph += "[" + std::to_string(k) + "]";
    graph += "concat=n=" + std::to_string(parts.size()) + ":v=0:a=1";
    args.insert(args.end(), {"-filter_complex", graph, "-ac", "2", "-c:a", "libmp3lame", "-q:a",
                             "2", "-write_xing", "0"});
    return fixture(name, args);
}

struct Shape {
    const char* what;
    std::string path;
};

std::vector<Shape> shapes() {
    return {
        // The loud start makes FFmpeg's guess far too short.
        {"loud, quiet, loud",
         vbr_file("cli-length-loud-quiet-loud.mp3", {{true, 3}, {false, 9}, {true, 2}})},
        // The quiet start makes it far too long.
        {"quiet then loud", vbr_file("cli-length-quiet-loud.mp3", {{false, 11}, {true, 3}})},
    };
}

// The clip's decoded samples end where the input's end.
void expect_ends_with_input(const std::string& clip_path, const test::DecodedAudio& input) {
    const test::DecodedAudio clip = test::decode_audio(clip_path, true);
    ASSERT_TRUE(clip.ok) << clip_path;
    // The first frames of a clip decode without what came before them.
    const std::size_t from = 2 * 1152;
    ASSERT_GT(clip.mono.size(), from + 1152) << clip_path;
    const auto expected = static_cast<std::int64_t>(input.mono.size() - clip.mono.size());
    const test::Placement at =
        test::locate_clip(input.mono, clip.mono, expected, 2 * 1152, from, clip.mono.size() - from);
    EXPECT_EQ(at.offset, expected) << clip_path;
    EXPECT_LT(at.rms_error, 0.1) << clip_path;
}

}  // namespace

TEST(CliMp3Length, ProbeSplitAndCutTakeTheCountedLength) {
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.what);
        const test::DecodedAudio input = test::decode_audio(s.path, true);
        ASSERT_TRUE(input.ok);
        const long long length_us = std::llround(input.samples * 1e6 / input.sample_rate);
        const long long length_ms = std::llround(length_us / 1000.0);
        // FFmpeg's own guess is seconds off: the fixture shows the fault.
        EXPECT_GT(std::abs(test::read_packets(s.path).duration_s - length_us / 1e6), 1.0);

        const auto probed = cli({"probe", s.path});
        ASSERT_EQ(probed.exit_code, 0) << probed.err;
        EXPECT_NE(probed.out.find("\"duration_us\":" + std::to_string(length_us) + ","),
                  std::string::npos)
            << probed.out << " decoded " << length_us;

        test::TempDir dir;
        const std::string out = dir.path().string();
        // The last part ends with the file, to the millisecond.
        const auto listed = cli({"split", s.path, "--at", "5", "--dry-run", "--out", out});
        ASSERT_EQ(listed.exit_code, 0) << listed.err;
        const auto parts = lines(listed.out);
        ASSERT_EQ(parts.size(), 2u) << listed.out;
        EXPECT_NE(parts[1].find("\"end\":" + seconds_text(length_ms) + ","), std::string::npos)
            << parts[1];

        // A point just before the end makes a short last part; one just after
        // it is refused.
        const std::string near_end = seconds_text(length_ms - 150);
        const auto split = cli({"split", s.path, "--at", "5," + near_end, "--out", out});
        ASSERT_EQ(split.exit_code, 0) << split.err;
        const auto written = lines(split.out);
        ASSERT_EQ(written.size(), 3u) << split.out;
        // The parts, decoded one after another, are as long as the input.
        std::int64_t samples = 0;
        for (const std::string& part : written) samples += test::decode_audio(part).samples;
        EXPECT_EQ(samples, input.samples);
        expect_ends_with_input(written[2], input);

        const auto past =
            cli({"split", s.path, "--at", seconds_text(length_ms + 50), "--dry-run", "--out", out});
        EXPECT_EQ(past.exit_code, 1);
        EXPECT_NE(past.err.find("not inside the input"), std::string::npos) << past.err;

        // A clip of the last 150 ms: taken, and no
        // notice that its end lies past the end.
        test::TempDir cut_dir;
        const long long last_ms = length_us / 1000;
        const auto cut = cli({"cut", s.path, "-s", near_end, "-e", seconds_text(last_ms), "-o",
                              cut_dir.path().string()});
        ASSERT_EQ(cut.exit_code, 0) << cut.err;
        EXPECT_EQ(cut.err.find("past the end"), std::string::npos) << cut.err;
        // The clip holds exactly the asked stretch, which ends less than a
        // millisecond before the file does.
        const test::DecodedAudio clip = test::decode_audio(lines(cut.out).at(0), true);
        const auto sample_at = [&](long long ms) {
            return static_cast<std::int64_t>(std::llround(ms * input.sample_rate / 1000.0));
        };
        const std::int64_t first = sample_at(length_ms - 150);
        ASSERT_EQ(clip.samples, sample_at(last_ms) - first);
        const test::Placement at = test::locate_clip(input.mono, clip.mono, first, 2 * 1152,
                                                     2 * 1152, clip.mono.size() - 2 * 1152);
        EXPECT_EQ(at.offset, first);
        EXPECT_LT(at.rms_error, 0.1);

        const auto late = cli({"cut", s.path, "-s", seconds_text(length_ms + 50), "-e",
                               seconds_text(length_ms + 500), "-o", cut_dir.path().string()});
        EXPECT_EQ(late.exit_code, 1);
        EXPECT_NE(late.err.find("is not before the end"), std::string::npos) << late.err;
    }
}
