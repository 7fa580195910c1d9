// A join without re-encoding of m4a (AAC-LC) rows from two files of other
// bit rates with times of their own (engine/join/aac_seam.h): the seam
// between them is made anew, each row decodes as its file does up to the new
// packets and from them on, the seam moves by at most half a packet, and the
// 50 ms around it are no worse than re-encoding a whole file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job/conversion_worker.h"
#include "engine/job/failure_cause.h"
#include "tests/cli/seam_check.h"
#include "tests/engine/media_check.h"
#include "tests/engine/seam_join.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

std::vector<std::string> noise(int seed, const std::string& bit_rate) {
    return {"-f",       "lavfi",
            "-i",       "anoisesrc=d=4:c=pink:a=0.4:r=44100:s=" + std::to_string(seed),
            "-ac",      "2",
            "-c:a",     "aac",
            "-b:a",     bit_rate,
            "-aac_pns", "0"};
}

std::int64_t at(double s) { return std::llround(s * 44100); }

}  // namespace

TEST(AacSeam, RowsOfTwoFilesMeetInPacketsMadeAnew) {
    const std::string a = fixture("aac-seam-a.m4a", noise(3, "128k"));
    const std::string b = fixture("aac-seam-b.m4a", noise(5, "96k"));
    const auto in_a = test::decode_audio(a, true);
    const auto in_b = test::decode_audio(b, true);
    ASSERT_TRUE(in_a.ok && in_b.ok);
    // The lossy tolerance: file A decoded and encoded again as it was made.
    const auto regen =
        test::reencoded(a, "aac-seam-a.m4a", {"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0"});
    ASSERT_TRUE(regen.ok);
    const double tolerance = test::reencoding_tolerance(in_a, regen, 22050);

    const double a0 = 0.75, a1 = 2.3, b0 = 0.61, b1 = 3.2;
    test::TempDir dir;
    auto job = test::two_row_join(a, a0, a1, b, b0, b1, dir.file("joined.m4a"));
    ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
    ASSERT_EQ(job->notices.size(), 1u);
    EXPECT_NE(job->notices[0].find("made anew in"), std::string::npos) << job->notices[0];

    const auto out = test::decode_audio(job->output_paths[0], true);
    ASSERT_TRUE(out.ok);
    // Row A starts with the packet that holds its start (FFmpeg's encoder
    // puts packets at multiples of 1024); row B is found by its samples.
    const std::int64_t lead = at(a0) % 1024;
    const std::int64_t row_a = at(a1) - at(a0);
    const std::int64_t row_b = at(b1) - at(b0);
    const auto [shift, rms] = test::shift_of(in_b.mono, out.mono, at(b0) - (lead + row_a), 1024,
                                             lead + row_a + row_b / 4, row_b / 2);
    ASSERT_NE(shift, INT64_MIN);
    EXPECT_EQ(rms, 0.0) << "row B is copied";
    const std::int64_t seam = at(b0) - shift;  // row B's start in the output
    EXPECT_LE(std::abs(seam - (lead + row_a)), 512);
    // Clear of the new packets (and of the first packet, which decodes
    // without the one before it), both rows are their files' samples.
    const std::int64_t guard = 3 * 1024;
    const auto& ma = in_a.mono;
    const auto& mb = in_b.mono;
    EXPECT_TRUE(std::equal(ma.begin() + at(a0) + 1024, ma.begin() + at(a1) - guard,
                           out.mono.begin() + lead + 1024));
    EXPECT_TRUE(std::equal(mb.begin() + at(b0) + guard, mb.begin() + at(b1),
                           out.mono.begin() + seam + guard));
    // The 50 ms around the seam: row A's samples before it, row B's after.
    const double peak = test::two_input_seam_peak(ma, mb, out.mono, seam, seam - 1102, seam + 1103,
                                                  at(a0) - lead, at(b0) - seam);
    EXPECT_LE(peak, tolerance) << "around output sample " << seam;
    std::printf("seam peak %.4f, whole re-encoding %.4f\n", peak, tolerance);
    // Row B ends with the packet after its end, at most two packets on.
    EXPECT_GE(out.samples, seam + row_b);
    EXPECT_LE(out.samples, seam + row_b + 2 * 1024);
}
