// The inner seams of an MP3 written by tonvale-cli cut --remove / --keep
// without re-encoding: the few frames around each seam are made anew and
// every other frame is copied. Judged by the decoded audio: each kept stretch
// is found by its samples in the input's, the seam moves by at most half a
// frame, the 50 ms around it decode as close to the input as a re-encoding
// of the whole file would (no click), and every frame away from the seams is
// byte for byte one of the input's.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/seam_check.h"

using namespace tonvale;
using test::count_of;
using test::fixture;
using test::run_cut;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

struct Source {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> codec;
    int frame;  // samples a frame
};

const std::vector<Source>& sources() {
    static const std::vector<Source> list = {
        {"seam-cbr.mp3", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"}, 1152},
        {"seam-vbr.mp3", 44100, 2, {"-c:a", "libmp3lame", "-q:a", "4"}, 1152},
        {"seam-mono48.mp3", 48000, 1, {"-c:a", "libmp3lame", "-b:a", "96k"}, 1152},
        // MPEG-2: one granule a frame, a reservoir of at most 255 bytes.
        {"seam-lsf.mp3", 22050, 2, {"-c:a", "libmp3lame", "-b:a", "48k"}, 576},
    };
    return list;
}

// The seeded pink noise every input is made of (no stretch of it repeats).
std::vector<std::string> noise(const Source& s, std::vector<std::string> codec) {
    std::vector<std::string> args = {
        "-f",  "lavfi",
        "-i",  "anoisesrc=d=6:c=pink:a=0.4:r=" + std::to_string(s.rate) + ":s=7",
        "-ac", std::to_string(s.channels)};
    args.insert(args.end(), codec.begin(), codec.end());
    return args;
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<double, double>> kept;  // seconds of the input, in output order
    // How far a seam may move, in frames: half a frame, but where a file's
    // end meets a file's start, neither side has audio to give, so the seam
    // can only leave samples out (less than a frame).
    double seam_frames = 0.5;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"remove one", {"--remove", "1.02-2.04"}, {{0, 1.02}, {2.04, 6}}},
        {"keep two in reverse order",
         {"--keep", "3.30-4.42,0.56-1.68"},
         {{3.30, 4.42}, {0.56, 1.68}}},
        // A stretch to the file's end before another: its decoded end (the
        // padding left out) meets the next stretch, whose audio before its
        // start makes up the seam's whole frames where the end cannot.
        {"keep the end, then a middle", {"--keep", "4.5-7,0.287-1.4"}, {{4.5, 6}, {0.287, 1.4}}},
        {"keep the end, then the start", {"--keep", "4.5-7,0-1.1"}, {{4.5, 6}, {0, 1.1}}, 1},
    };
    return list;
}

std::int64_t at(double s, int rate) { return std::llround(s * rate); }

}  // namespace

TEST(CliMp3Seams, SeamsAreMadeAnewCleanAndEverythingElseIsCopied) {
    for (const Source& s : sources()) {
        const std::string in = fixture(s.name, noise(s, s.codec));
        const auto input = test::decode_audio(in, true);
        ASSERT_TRUE(input.ok) << in;
        ASSERT_EQ(input.sample_rate, s.rate);
        // The lossy tolerance: what re-encoding the whole decoded input with
        // the same encoder and bit rate costs, its peak difference over the
        // body (the same gapless reader lines both up to the sample).
        const auto regen = test::reencoded(in, s.name, s.codec);
        ASSERT_EQ(regen.samples, input.samples);
        const double tolerance = test::reencoding_tolerance(input, regen, s.rate / 2);
        const auto input_frames = test::coded_units_of(in);
        const std::set<std::string> known(input_frames.begin(), input_frames.end());

        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            test::TempDir dir;
            const auto r = run_cut(in, c.args, dir.path().string());
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const std::string path = dir.file(s.name);
            const std::size_t seams = c.kept.size() - 1;
            // One notice a seam, each saying it was made anew.
            EXPECT_EQ(count_of(r.err, "is made anew"), seams) << r.err;

            const auto out = test::decode_audio(path, true);
            ASSERT_TRUE(out.ok);
            // The Info frame counts every frame, the bigger ones made anew
            // included: the length FFmpeg takes from it (every frame's
            // samples, delay and padding included) is that of the frames.
            const auto packets = test::read_packets(path);
            EXPECT_NEAR(packets.duration_s,
                        static_cast<double>(packets.packets.size()) * s.frame / s.rate, 1e-3);
            std::int64_t kept = 0;
            for (const auto& [a, b] : c.kept) kept += at(b, s.rate) - at(a, s.rate);
            const auto slack = static_cast<std::int64_t>(c.seam_frames * s.frame);
            EXPECT_LE(std::abs(out.samples - kept), static_cast<std::int64_t>(seams) * slack)
                << "length " << out.samples << ", kept " << kept;

            // Each stretch found by its samples: the first at 0 and every
            // next one starting where the seam before it moved to, within
            // half a frame of its asked place; the last runs to the end.
            std::vector<test::KeptStretch> stretches;
            for (const auto& [a, b] : c.kept)
                stretches.push_back({at(a, s.rate), at(b, s.rate) - at(a, s.rate)});
            // Output sample of each stretch's start.
            const auto placed =
                test::place_stretches(input.mono, out.mono, stretches, 0, s.frame, slack);
            ASSERT_EQ(placed.size(), stretches.size());
            const std::int64_t expected = placed.back() + stretches.back().length;
            EXPECT_EQ(out.samples, expected) << "the last stretch ends the output";

            // The 50 ms around each seam decode no worse than a re-encoding
            // of the whole file would; the frames' old way (whole frames, a
            // reservoir reaching into frames left out) is off by a tenth of
            // full scale.
            const auto peaks =
                test::seam_peaks(input.mono, out.mono, stretches, placed, s.rate / 40);
            for (std::size_t j = 0; j < peaks.size(); ++j) {
                EXPECT_LE(peaks[j], tolerance)
                    << "seam " << j << " at output sample " << placed[j + 1];
                std::printf("%s %s seam %zu: peak %.4f, whole re-encoding %.4f\n", s.name, c.name,
                            j, peaks[j], tolerance);
            }

            // Every frame but the few made at each seam is one of the input's,
            // byte for byte: as many runs of new frames as seams (after the
            // first copied frame: an exact start may begin with a frame of
            // silence carrying the bytes the first frames lean on).
            const auto [runs, made] = test::made_runs(test::coded_units_of(path), known, true);
            EXPECT_EQ(runs, seams);
            EXPECT_LE(made, seams * 6) << "frames made anew";
            EXPECT_GE(made, seams);
        }
    }
}

TEST(CliMp3Seams, LayerTwoSeamsKeepWholeFramesAndSaySo) {
    const Source mp2{"seam-layer2.mp2", 44100, 2, {"-c:a", "mp2", "-b:a", "192k"}, 1152};
    const std::string in = fixture(mp2.name, noise(mp2, mp2.codec));
    test::TempDir dir;
    const auto r = run_cut(in, {"--remove", "1.02-2.04,3-3.5"}, dir.path().string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count_of(r.err, "mp2 frames meet whole there"), 2u) << r.err;
    EXPECT_EQ(r.err.find("made anew"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the seam at 00:01.020 of the output (00:01.020 of the input meets "
                         "00:02.040)"),
              std::string::npos)
        << r.err;
    // A raw layer II file (FFmpeg's MP3 muxer takes layer III only) whose
    // rows keep whole packets by the copy cut's rule: a stretch up to the
    // first packet at or after its end, the next from the one holding its
    // start.
    const auto input = test::decode_audio(in);
    const auto out = test::decode_audio(dir.file("seam-layer2.mp2"));
    ASSERT_TRUE(input.ok && out.ok) << r.out;
    const std::int64_t kept =
        input.samples - (at(2.04, 44100) - at(1.02, 44100)) - (at(3.5, 44100) - at(3, 44100));
    EXPECT_GE(out.samples, kept);
    EXPECT_LE(out.samples, kept + 2 * 3 * 1152);
}

TEST(CliMp3Seams, AStretchTooShortForNewFramesKeepsWholeFramesAndSaysSo) {
    // 40 ms kept between two removals: no frame of it can be copied clear of
    // new frames, so both its seams meet at whole frames, each saying why;
    // the seams of the longer stretches beside them are made anew.
    const Source& s = sources().front();
    const std::string in = fixture(s.name, noise(s, s.codec));
    test::TempDir dir;
    const auto r = run_cut(in, {"--keep", "0.5-1.5,2-2.04,3-4,4.5-5.5"}, dir.path().string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count_of(r.err, "mp3 frames meet whole there (the stretch"), 2u) << r.err;
    EXPECT_EQ(count_of(r.err, "is made anew"), 1u) << r.err;
    const auto out = test::decode_audio(dir.file(s.name));
    ASSERT_TRUE(out.ok);
    const std::int64_t kept = at(1, s.rate) + at(0.04, s.rate) + 2 * at(1, s.rate);
    // Two whole-frame seams (up to a frame on either side of each), one made
    // anew (at most half a frame).
    EXPECT_GE(out.samples, kept - s.frame / 2);
    EXPECT_LE(out.samples, kept + 2 * 2 * s.frame + s.frame / 2);
}
