// tonvale-cli says where a copy's edges cannot be exact: on stderr, after the
// clip is written, naming the input and the cause.

#include <gtest/gtest.h>

#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;
using test::run_command;

TEST(CliExactCut, AnMp3ClipInsideOneFrameIsWrittenAndSaidToEndWithIt) {
    const std::string in =
        fixture("cli-exact.mp3", {"-f", "lavfi", "-i", "anoisesrc=d=2:c=pink:r=44100:s=3", "-ac",
                                  "2", "-c:a", "libmp3lame", "-b:a", "128k"});
    test::TempDir dir;
    // 0.500 to 0.510 s lies inside the frame of decoded samples 21935..23086.
    const auto r = run_command({test::built_program("tonvale-cli"), "cut", in, "--start", "0.5",
                                "--end", "0.51", "--out", dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(in + ": the MP3 clip lies inside one frame"), std::string::npos) << r.err;
    const auto audio = test::decode_audio(dir.file("cli-exact.mp3"));
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.samples, 23087 - 22050);

    // A clip of whole frames and more is exact and says nothing.
    test::TempDir dir2;
    const auto quiet = run_command({test::built_program("tonvale-cli"), "cut", in, "--start", "0.5",
                                    "--end", "1.5", "--out", dir2.path().string()});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(test::decode_audio(dir2.file("cli-exact.mp3")).samples, 44100);
}
