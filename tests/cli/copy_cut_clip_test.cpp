// tonvale-cli copy cuts of the two clips first seen wrong: a FLAC clip that
// claimed to start seconds in, and a WAV clip that ran past its end.

#include <cmath>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;
using test::run_command;
using test::tone_args;

using tonvale::test::trimmed;

TEST(CliCopyCut, ClipsStartAtZeroAndPcmEndsOnTheSample) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        const char* start;
        const char* end;
        double length_s;
        bool exact;  // PCM and FLAC: to the sample; else within the packet rule
    };
    const Case cases[] = {
        {"cli-clip-96k.flac", 96000, 2, "00:00:03.000", "00:00:09.500", 6.5, true},
        {"cli-clip-8k.wav", 8000, 1, "00:00:05.000", "00:00:15.000", 10.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = fixture(c.name, tone_args(440, 20, c.rate, c.channels));
        test::TempDir dir;
        const auto r = run_command({test::built_program("tonvale-cli"), "cut", in, "--start",
                                    c.start, "--end", c.end, "--out", dir.path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string out = trimmed(r.out);
        const auto probe = run_command({"ffprobe", "-v", "error", "-show_entries",
                                        "format=start_time", "-of", "csv=p=0", out});
        const std::string start = trimmed(probe.out);
        EXPECT_TRUE(start == "0.000000" || start == "N/A") << start;
        const auto packets = test::read_packets(out);
        ASSERT_FALSE(packets.packets.empty());
        EXPECT_EQ(packets.packets.front().pts_s, 0.0);
        const auto audio = test::decode_audio(out);
        ASSERT_TRUE(audio.ok);
        const double seconds = double(audio.samples) / c.rate;
        if (c.exact)
            EXPECT_EQ(audio.samples, std::llround(c.length_s * c.rate)) << seconds << " s";
        else
            EXPECT_NEAR(seconds, c.length_s, 2 * packets.max_packet_s) << seconds << " s";
    }
}
