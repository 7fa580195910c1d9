// A copy cut's clip through the real worker, one row per common format: it
// starts at time 0 as ffprobe reads it, decodes without a complaint, and
// holds the asked length: exactly for PCM, FLAC, MP3 and Opus, from the
// packet holding the start (Vorbis) or to the end of the packet holding the
// end (AAC in .m4a), within the packet rule otherwise. Where the clip is
// exact or lossless its samples are compared with the input's
// (exact_cut_ogg_m4a_test.cpp places the lossy ones in the input's samples).

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;
using test::run_command;
using test::tone_args;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::string ffprobe_start_time(const std::string& path) {
    const auto r = run_command(
        {"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", path});
    return r.exit_code == 0 ? trimmed(r.out) : "ffprobe failed: " + r.err;
}

// MD5 of the decoded samples (as 32-bit PCM), of [first, end) when given.
std::string decoded_md5(const std::string& path, std::int64_t first = -1, std::int64_t end = -1) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin", "-i", path};
    if (first >= 0) {
        args.push_back("-af");
        args.push_back("atrim=start_sample=" + std::to_string(first) +
                       ":end_sample=" + std::to_string(end));
    }
    for (const char* a : {"-c:a", "pcm_s32le", "-f", "md5", "-"}) args.push_back(a);
    const auto r = run_command(args);
    return r.exit_code == 0 ? trimmed(r.out) : "ffmpeg failed: " + r.err;
}

enum class Samples {
    PacketRule,     // whole packets: the length within two packets of the asked one
    Exact,          // exactly the asked samples
    Length,         // lossy, exactly the asked length
    OnePacketMore,  // lossy, the asked length and less than one packet more
};

struct ClipCase {
    const char* name;  // fixture name; its extension picks the container
    int rate;
    int channels;
    const char* codec;
    const char* start_time;  // what ffprobe reads for the clip (null: not checked)
    Samples samples;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

// FFmpeg reads no start time from raw ADTS and from WAV, whose packets carry
// none; it reads an MP3 with an Info frame as starting after the delay the
// frame states and its decoder's 529 samples, which for a clip depend on the
// frames before the start it keeps.
const ClipCase kCases[] = {
    {"clip.mp3", 44100, 2, "", nullptr, Samples::Exact},
    {"clip.aac", 44100, 2, "", "N/A", Samples::PacketRule},
    {"clip.m4a", 44100, 2, "", "0.000000", Samples::OnePacketMore},
    {"clip.flac", 96000, 2, "", "0.000000", Samples::Exact},
    {"clip.wav", 8000, 1, "", "N/A", Samples::Exact},
    {"clip.aiff", 44100, 2, "pcm_s24be", "0.000000", Samples::Exact},
    {"clip.ogg", 44100, 2, "libvorbis", "0.000000", Samples::OnePacketMore},
    {"clip.opus", 48000, 2, "", "0.000000", Samples::Length},
};

class CopyCutClip : public testing::TestWithParam<ClipCase> {};

}  // namespace

TEST_P(CopyCutClip, StartsAtZeroAndHoldsTheAskedLength) {
    const ClipCase c = GetParam();
    const std::string in = fixture(c.name, tone_args(440, 12, c.rate, c.channels, c.codec));
    constexpr double kStart = 3.0, kLength = 6.5;
    test::TempDir dir;
    std::string out;
    auto job = std::make_unique<ConversionJob>();
    ASSERT_EQ(fill_cut_job(*job, {in, 3000, 9500, dir.path().string(), ""}, out), FillResult::Ok);
    prepare_start(*job);
    ASSERT_EQ(run_conversion(*job), 0);
    ASSERT_EQ(job->read_status(0), kStatusDone);

    if (c.start_time) {
        EXPECT_EQ(ffprobe_start_time(out), c.start_time);
    }
    const auto packets = test::read_packets(out);
    ASSERT_TRUE(packets.opened);
    ASSERT_FALSE(packets.packets.empty());
    EXPECT_LE(packets.packets.front().pts_s, 0.0);  // Opus: its start padding before 0

    const auto decoded =
        run_command({"ffmpeg", "-v", "error", "-nostdin", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decoded.exit_code, 0);
    EXPECT_EQ(decoded.err, "") << "the clip does not decode cleanly";

    const auto audio = test::decode_audio(out);
    ASSERT_TRUE(audio.ok);
    ASSERT_EQ(audio.sample_rate, c.rate);
    const std::int64_t start = std::llround(kStart * c.rate);
    const std::int64_t length = std::llround(kLength * c.rate);
    switch (c.samples) {
        case Samples::PacketRule: {
            const double slack = 2 * packets.max_packet_s + 0.002;
            EXPECT_NEAR(double(audio.samples) / c.rate, kLength, slack);
            break;
        }
        case Samples::Exact:
            EXPECT_EQ(audio.samples, length);
            EXPECT_EQ(decoded_md5(out), decoded_md5(in, start, start + length));
            break;
        case Samples::Length:
            EXPECT_EQ(audio.samples, length);
            break;
        case Samples::OnePacketMore:
            EXPECT_GE(audio.samples, length);
            EXPECT_LT(audio.samples, length + std::llround(packets.max_packet_s * c.rate));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(CommonFormats, CopyCutClip, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ClipCase>& info) {
                             const std::string n = info.param.name;
                             return n.substr(n.rfind('.') + 1);
                         });
