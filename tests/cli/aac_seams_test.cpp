// The inner seams of an m4a (AAC) written by tonvale-cli cut --remove /
// --keep without re-encoding: the few packets around each seam are made
// anew and every other packet is copied. Judged by the decoded audio: each
// kept stretch is found by its samples in the input's, the seam moves by at
// most half a packet, the 50 ms around it decode as close to the input as a
// re-encoding of the whole file would (no glitch), and every packet away
// from the seams is byte for byte one of the input's. A stream the encoder
// cannot make (HE-AAC) keeps whole packets and says why.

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
using test::coded_units_of;
using test::count_of;
using test::fixture;
using test::run_cut;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);
constexpr int kPacket = 1024;

struct Source {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> codec;
    bool clicks = false;  // short tone bursts over the noise, every 90 ms
};

const std::vector<Source>& sources() {
    // Noise substitution off: its bands decode to noise of the decoder's
    // own, so no output could be found by its samples.
    static const std::vector<Source> list = {
        {"seam-stereo44.m4a", 44100, 2, {"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0"}},
        {"seam-mono48.m4a", 48000, 1, {"-c:a", "aac", "-b:a", "64k", "-aac_pns", "0"}},
        // Attacks make the encoder switch to short windows: the new packets'
        // windows must still fit the copied ones beside them.
        {"seam-clicks44.m4a", 44100, 2, {"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0"}, true},
    };
    return list;
}

std::vector<std::string> noise(const Source& s, double seconds = 6) {
    const std::string rate = std::to_string(s.rate);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "anoisesrc=d=" + std::to_string(seconds) + ":c=pink:a=" +
                                         (s.clicks ? "0.2" : "0.4") + ":r=" + rate + ":s=7"};
    if (s.clicks)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i",
                     "aevalsrc=if(lt(mod(t\\,0.09)\\,0.004)\\,0.7*sin(2*PI*2500*t)\\,0):s=" + rate +
                         ":d=" + std::to_string(seconds),
                     "-filter_complex", "amix=inputs=2:normalize=0"});
    args.insert(args.end(), {"-ac", std::to_string(s.channels)});
    args.insert(args.end(), s.codec.begin(), s.codec.end());
    return args;
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<double, double>> kept;  // seconds of the input, in output order
};

const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"remove one", {"--remove", "1.02-2.04"}, {{0, 1.02}, {2.04, 6}}},
        {"keep two in reverse order",
         {"--keep", "3.30-4.42,0.56-1.68"},
         {{3.30, 4.42}, {0.56, 1.68}}},
        // A stretch to the file's end before another: the file's decoded
        // end, not its last packet's padding, meets the next stretch.
        {"keep the end, then a middle", {"--keep", "4.5-7,0.287-1.4"}, {{4.5, 6}, {0.287, 1.4}}},
    };
    return list;
}

std::int64_t at(double s, int rate) { return std::llround(s * rate); }

}  // namespace

TEST(CliAacSeams, SeamsAreMadeAnewCleanAndEverythingElseIsCopied) {
    for (const Source& s : sources()) {
        const std::string in = fixture(s.name, noise(s));
        const auto input = test::decode_audio(in, true);
        ASSERT_TRUE(input.ok) << in;
        ASSERT_EQ(input.sample_rate, s.rate);
        // The lossy tolerance: what re-encoding the whole decoded input with
        // the same encoder and bit rate costs, its peak difference over the
        // body (both files' priming is trimmed, so they line up).
        const auto regen = test::reencoded(in, s.name, s.codec);
        ASSERT_TRUE(regen.ok);
        const double tolerance = test::reencoding_tolerance(input, regen, s.rate / 2);
        const auto input_packets = coded_units_of(in);
        const std::set<std::string> known(input_packets.begin(), input_packets.end());

        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            test::TempDir dir;
            const auto r = run_cut(in, c.args, dir.path().string());
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const std::string path = dir.file(s.name);
            const std::size_t seams = c.kept.size() - 1;
            EXPECT_EQ(count_of(r.err, "AAC packets ("), seams) << r.err;
            EXPECT_EQ(count_of(r.err, "meet whole"), 0u) << r.err;

            const auto out = test::decode_audio(path, true);
            ASSERT_TRUE(out.ok);
            // Each stretch found by its samples: the first where the packet
            // holding its start begins (the first row keeps whole packets),
            // every next one where the seam before it moved to, within half
            // a packet of its asked place.
            std::vector<test::KeptStretch> stretches;
            for (std::size_t j = 0; j < c.kept.size(); ++j) {
                const auto [a, b] = c.kept[j];
                // A stretch to the end ends where the file's length does, but
                // as the output's last, it decodes its last packet whole as
                // the input does.
                const bool last = j + 1 == c.kept.size();
                const std::int64_t len =
                    (b >= 6 && last ? input.samples : at(std::min(b, 6.0), s.rate)) - at(a, s.rate);
                stretches.push_back({at(a, s.rate), len});
            }
            // Output sample of each stretch's start.
            const auto placed =
                test::place_stretches(input.mono, out.mono, stretches,
                                      at(c.kept[0].first, s.rate) % kPacket, kPacket, kPacket / 2);
            ASSERT_EQ(placed.size(), stretches.size());
            const std::int64_t expected = placed.back() + stretches.back().length;
            // The last stretch keeps the packets up to its end whole (as the
            // input decodes its last packet whole when it runs to the end).
            EXPECT_GE(out.samples, expected) << "the last stretch is all there";
            EXPECT_LE(out.samples, expected + 2 * kPacket);
            if (c.kept.back().second >= 6) {
                EXPECT_EQ(out.samples, expected);
            }

            // The 50 ms around each seam decode no worse than a re-encoding
            // of the whole file would.
            const auto peaks =
                test::seam_peaks(input.mono, out.mono, stretches, placed, s.rate / 40);
            for (std::size_t j = 0; j < peaks.size(); ++j) {
                EXPECT_LE(peaks[j], tolerance)
                    << "seam " << j << " at output sample " << placed[j + 1];
                std::printf("%s %s seam %zu: peak %.4f, whole re-encoding %.4f\n", s.name, c.name,
                            j, peaks[j], tolerance);
            }

            // Every packet but the few made at each seam is one of the
            // input's, byte for byte: as many runs of new packets as seams.
            const auto [runs, made] = test::made_runs(coded_units_of(path), known, false);
            EXPECT_EQ(runs, seams);
            EXPECT_GE(made, seams);
            EXPECT_LE(made, seams * 8) << "packets made anew";
        }
    }
}

TEST(CliAacSeams, HeAacKeepsWholePacketsAndSaysWhy) {
    // Debian's FFmpeg has no HE-AAC encoder: an AAC-LC file at 22.05 kHz
    // whose AudioSpecificConfig is rewritten to signal SBR (explicitly, at
    // 44.1 kHz) is what FFmpeg reads and decodes as HE-AAC. Its seam cannot
    // be made by the AAC-LC encoder: whole packets meet there, as said.
    const Source lc{"seam-core22.m4a", 22050, 2, {"-c:a", "aac", "-b:a", "64k", "-aac_pns", "0"}};
    std::string bytes = test::read_file(fixture(lc.name, noise(lc, 4)));
    // The encoder's config (LC, 22.05 kHz, stereo, SBR said absent) and the
    // same five bytes saying SBR over an LC core at 22.05 kHz, 44.1 kHz out.
    const std::string lc_config("\x13\x90\x56\xe5\x00", 5);
    const std::string he_config("\x2b\x92\x08\x00\x00", 5);
    const std::size_t where = bytes.find(lc_config);
    ASSERT_NE(where, std::string::npos);
    bytes.replace(where, lc_config.size(), he_config);
    test::TempDir src;
    const std::string in = src.file("he.m4a");
    test::write_file(in, bytes);
    const auto input = test::decode_audio(in, true);
    ASSERT_TRUE(input.ok);
    ASSERT_EQ(input.sample_rate, 44100) << "read as HE-AAC";

    test::TempDir dir;
    const auto r = run_cut(in, {"--remove", "1-2"}, dir.path().string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count_of(r.err,
                       "AAC packets meet whole there (HE-AAC (SBR) packets are not made "
                       "anew), so it keeps "),
              1u)
        << r.err;
    EXPECT_EQ(count_of(r.err, "made anew in"), 0u) << r.err;
    // Every packet of the output is one of the input's.
    const auto input_packets = coded_units_of(in);
    const std::set<std::string> known(input_packets.begin(), input_packets.end());
    const auto output_packets = coded_units_of(dir.file("he.m4a"));
    ASSERT_FALSE(output_packets.empty());
    for (const auto& p : output_packets) EXPECT_TRUE(known.count(p)) << "a packet made anew";
    const auto out = test::decode_audio(dir.file("he.m4a"), true);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.sample_rate, 44100);
    const std::int64_t kept = input.samples - 44100;
    EXPECT_GE(out.samples, kept);
    EXPECT_LE(out.samples, kept + 3 * 2048);
}
