// The length of MP3 files whose header counts no frames: VBR files written
// without an Info frame, whose length FFmpeg guesses from the bit rate of the
// first frames, against what a full decode yields.

#include "engine/bitstream/mpeg_audio_length.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/av_input.h"
#include "engine/input/probe.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;

namespace {

// ffmpeg arguments for `first` then `second` (each "loud" noise or "quiet"
// silence, lasting the seconds given), encoded by libmp3lame in VBR mode
// with no Info frame. `extra` ends the arguments.
std::vector<std::string> vbr_args(const std::string& first, double first_s,
                                  const std::string& second, double second_s, int rate,
                                  int channels, std::vector<std::string> extra = {}) {
    auto source = [rate](const std::string& kind, double seconds) {
        const std::string d = std::to_string(seconds), r = std::to_string(rate);
        return kind == "loud" ? "anoisesrc=a=0.8:seed=7:d=" + d + ":sample_rate=" + r
                              : "anullsrc=channel_layout=mono:d=" + d + ":sample_rate=" + r;
    };
    std::vector<std::string> a = {"-f",
                                  "lavfi",
                                  "-i",
                                  source(first, first_s),
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  source(second, second_s),
                                  "-filter_complex",
                                  "[0][1]concat=n=2:v=0:a=1",
                                  "-ac",
                                  std::to_string(channels),
                                  "-c:a",
                                  "libmp3lame",
                                  "-q:a",
                                  "2",
                                  "-write_xing",
                                  "0"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

std::string loud_then_quiet() {
    return fixture("length-loud-quiet.mp3", vbr_args("loud", 4, "quiet", 12, 44100, 2));
}

std::string quiet_then_loud() {
    return fixture("length-quiet-loud.mp3", vbr_args("quiet", 12, "loud", 4, 44100, 2));
}

struct Lengths {
    bool accepted = false;
    std::int64_t probed_us = 0;
    std::int64_t decoded_samples = 0;
    int rate = 0;
    double ffmpeg_estimate_s = 0;  // FFmpeg's own idea, without the count
    std::int64_t decoded_us() const {
        return rate > 0 ? std::llround(decoded_samples * 1e6 / rate) : 0;
    }
};

Lengths lengths_of(const std::string& path) {
    Lengths l;
    const ProbeResult probed = probe(path);
    l.accepted = probed.accepted();
    l.probed_us = probed.duration_us;
    const test::DecodedAudio audio = test::decode_audio(path);
    l.decoded_samples = audio.samples;
    l.rate = audio.sample_rate;
    l.ffmpeg_estimate_s = test::read_packets(path).duration_s;
    return l;
}

// The frames a reader gets after our open: the count must leave the
// demuxer where it was.
std::int64_t packets_after_open(const std::string& path) {
    InputFormatPtr in;
    if (open_input_file(path, in) < 0 || read_stream_info(in.get()) < 0) return -1;
    PacketPtr pkt(av_packet_alloc());
    std::int64_t n = 0;
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        if (in->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++n;
        av_packet_unref(pkt.get());
    }
    return n;
}

}  // namespace

TEST(MpegAudioLength, VbrFilesWithoutAnInfoFrameProbeToTheirDecodedLength) {
    const std::string cover = fixture(
        "length-cover.png", {"-f", "lavfi", "-i", "color=c=blue:s=16x16", "-frames:v", "1"});
    struct Case {
        std::string name;
        std::string path;
        bool vbr;  // FFmpeg's estimate is far off
    };
    const Case cases[] = {
        {"loud then quiet", loud_then_quiet(), true},
        {"quiet then loud", quiet_then_loud(), true},
        {"quiet then loud, MPEG-2 22050 Hz mono",
         fixture("length-quiet-loud-22k.mp3", vbr_args("quiet", 10, "loud", 3, 22050, 1)), true},
        {"loud then quiet, 48 kHz, APE and ID3v1 tags at the end",
         fixture(
             "length-loud-quiet-tags.mp3",
             vbr_args("loud", 3, "quiet", 10, 48000, 2,
                      {"-metadata", "title=Tagged", "-write_apetag", "1", "-write_id3v1", "1"})),
         true},
        {"loud then quiet, with a cover picture",
         fixture("length-loud-quiet-cover.mp3",
                 {"-i", loud_then_quiet(), "-i", cover, "-map", "0:a", "-map", "1:v", "-c", "copy",
                  "-disposition:v", "attached_pic", "-write_xing", "0"}),
         true},
        {"CBR",
         fixture("length-cbr.mp3",
                 test::tone_args(440, 7, 44100, 2, "libmp3lame", "-b:a 128k -write_xing 0")),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lengths l = lengths_of(c.path);
        ASSERT_TRUE(l.accepted);
        ASSERT_GT(l.decoded_samples, 0);
        EXPECT_EQ(l.probed_us, l.decoded_us())
            << l.probed_us / 1e6 << " s probed, " << l.decoded_us() / 1e6 << " s decoded";
        if (c.vbr) {  // the fixture shows the fault it is there for
            EXPECT_GT(std::fabs(l.ffmpeg_estimate_s - l.decoded_us() / 1e6), 1.0)
                << l.ffmpeg_estimate_s;
        }
        EXPECT_EQ(packets_after_open(c.path),
                  static_cast<std::int64_t>(test::read_packets(c.path).packets.size()));
    }
}

TEST(MpegAudioLength, DamagedFilesAreCountedAsAReaderTakesThem) {
    test::TempDir dir;
    const std::string intact = test::read_file(quiet_then_loud());
    const std::size_t middle = intact.size() / 2;
    struct Case {
        std::string name;
        std::string bytes;
        std::int64_t frames_off;  // how far the count may be from the decode
    };
    const Case cases[] = {
        // The decoder takes the last frame, its missing bytes as zeros.
        {"last frame cut short", intact.substr(0, intact.size() - 100), 0},
        // The demuxer steps over the junk; the frame it broke counts whole
        // here while the decoder drops it.
        {"junk in the middle",
         intact.substr(0, middle) + std::string(3000, '\0') + intact.substr(middle), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("damaged.mp3");
        test::write_file(path, c.bytes);
        const Lengths l = lengths_of(path);
        ASSERT_TRUE(l.accepted);
        const double frame_us = 1152 * 1e6 / l.rate;
        EXPECT_LE(std::fabs(static_cast<double>(l.probed_us - l.decoded_us())),
                  c.frames_off * frame_us + 1)
            << l.probed_us / 1e6 << " s probed, " << l.decoded_us() / 1e6 << " s decoded";
    }
}

// An Info frame that states no frame count (here: a count of 0) leaves the
// length to the count, which finds what the intact header states.
TEST(MpegAudioLength, InfoFrameWithoutACountIsCounted) {
    test::TempDir dir;
    const std::string with_info = fixture(
        "length-loud-quiet-info.mp3",
        vbr_args("loud", 4, "quiet", 12, 44100, 2, {"-write_xing", "1", "-id3v2_version", "0"}));
    std::string bytes = test::read_file(with_info);
    const std::size_t xing = bytes.find("Xing");
    ASSERT_NE(xing, std::string::npos);
    ASSERT_TRUE(bytes[xing + 7] & 1);  // the frame count is present
    std::memset(bytes.data() + xing + 8, 0, 4);
    const std::string zeroed = dir.file("zeroed.mp3");
    test::write_file(zeroed, bytes);

    const Lengths counted = lengths_of(zeroed);
    const Lengths stated = lengths_of(with_info);
    ASSERT_TRUE(counted.accepted);
    ASSERT_TRUE(stated.accepted);
    EXPECT_EQ(counted.probed_us, stated.probed_us);
    EXPECT_GT(std::fabs(counted.ffmpeg_estimate_s - stated.probed_us / 1e6), 1.0);
}

TEST(MpegAudioLength, LeavesCountedHeadersAloneAndStopsWhenAsked) {
    struct Case {
        const char* name;
        std::string path;
        bool stop;
        int result;
    };
    const Case cases[] = {
        {"no Info frame", loud_then_quiet(), false, 1},
        {"stopped", loud_then_quiet(), true, AVERROR_EXIT},
        {"Info frame with a count",
         fixture("length-info.mp3", test::tone_args(440, 5, 44100, 2, "libmp3lame", "-q:a 2")),
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop{false};
        InterruptSource interrupt;
        interrupt.stop_bool = &stop;
        InputFormatPtr in;
        ASSERT_EQ(open_input_file(c.path, in, &interrupt), 0);
        const std::int64_t first_frame = avio_tell(in->pb);
        ASSERT_GE(avformat_find_stream_info(in.get(), nullptr), 0);
        const std::int64_t before = in->duration;
        stop = c.stop;
        EXPECT_EQ(count_mpeg_audio_length(in.get(), first_frame), c.result);
        EXPECT_EQ(in->duration != before, c.result == 1);
    }
}
