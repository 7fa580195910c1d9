// A join without re-encoding of MP3 rows from two files of other bit rates
// (one CBR, one VBR) with times of their own (engine/join/mp3_seam.h): the
// seam between them is made anew, each row decodes as its file does up to the
// new frames and from them on, the second row's first copied frames included
// (the bytes they lean on come with the new frames), the seam moves by at
// most half a frame, and the 50 ms around it are no worse than re-encoding a
// whole file. FFmpeg decodes the output the way it decodes the inputs.

#include <algorithm>
#include <cmath>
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

std::vector<std::string> noise(int seed, std::vector<std::string> codec) {
    std::vector<std::string> args = {
        "-f",  "lavfi", "-i", "anoisesrc=d=4:c=pink:a=0.4:r=44100:s=" + std::to_string(seed),
        "-ac", "2"};
    args.insert(args.end(), codec.begin(), codec.end());
    return args;
}

std::int64_t at(double s) { return std::llround(s * 44100); }

}  // namespace

TEST(Mp3Seam, RowsOfTwoFilesMeetInFramesMadeAnew) {
    const std::vector<std::string> cbr = {"-c:a", "libmp3lame", "-b:a", "128k"};
    const std::string a = fixture("mp3-seam-a.mp3", noise(3, cbr));
    const std::string b = fixture("mp3-seam-b.mp3", noise(5, {"-c:a", "libmp3lame", "-q:a", "4"}));
    const auto in_a = test::decode_audio(a, true);
    const auto in_b = test::decode_audio(b, true);
    ASSERT_TRUE(in_a.ok && in_b.ok);
    // The lossy tolerance: file A decoded and encoded again as it was made.
    const auto regen = test::reencoded(a, "mp3-seam-a.mp3", cbr);
    ASSERT_EQ(regen.samples, in_a.samples);
    const double tolerance = test::reencoding_tolerance(in_a, regen, 22050);

    const double a0 = 0.75, a1 = 2.3, b0 = 0.61, b1 = 3.2;
    test::TempDir dir;
    auto job = test::two_row_join(a, a0, a1, b, b0, b1, dir.file("joined.mp3"));
    ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
    ASSERT_EQ(job->notices.size(), 1u);
    EXPECT_NE(job->notices[0].find("made anew"), std::string::npos) << job->notices[0];

    const auto out = test::decode_audio(job->output_paths[0], true);
    ASSERT_TRUE(out.ok);
    const std::int64_t row_a = at(a1) - at(a0);
    const std::int64_t row_b = at(b1) - at(b0);
    EXPECT_LE(std::abs(out.samples - (row_a + row_b)), 1152 / 2);
    // Where row B's start lies in the output: its end ends the output.
    const std::int64_t seam = out.samples - row_b;
    EXPECT_LE(std::abs(seam - row_a), 1152 / 2);
    // Clear of the new frames, both rows are their files' samples.
    const std::int64_t guard = 3 * 1152;
    const auto& ma = in_a.mono;
    const auto& mb = in_b.mono;
    EXPECT_TRUE(std::equal(ma.begin() + at(a0), ma.begin() + at(a1) - guard, out.mono.begin()));
    EXPECT_TRUE(std::equal(mb.begin() + at(b0) + guard, mb.begin() + at(b1),
                           out.mono.begin() + seam + guard));
    // The 50 ms around the seam: row A's samples before it, row B's after.
    const double peak = test::two_input_seam_peak(ma, mb, out.mono, seam, seam - 1102, seam + 1103,
                                                  at(a0), at(b0) - seam);
    EXPECT_LE(peak, tolerance) << "around output sample " << seam;
}
