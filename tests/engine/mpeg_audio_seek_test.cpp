#include "engine/bitstream/mpeg_audio_seek.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/av_input.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;
using test::tone_args;

namespace {

// The packets a reader gets after seeking to `target_us`: where each lies,
// when it plays and what it holds.
struct Landing {
    std::vector<std::int64_t> pos, dts;
    std::vector<std::string> data;
    bool operator==(const Landing&) const = default;
};

constexpr int kPacketsCompared = 6;

// Seeks one context to each target in turn, as the player does.
std::vector<Landing> land(const std::string& path, const std::vector<std::int64_t>& targets_us,
                          bool walk, std::vector<bool>* indexed = nullptr) {
    std::vector<Landing> out;
    InputFormatPtr in;
    if (open_input_file(path, in) < 0 || read_stream_info(in.get()) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    PacketPtr pkt(av_packet_alloc());
    for (const std::int64_t target_us : targets_us) {
        const bool added = walk && index_mpeg_audio_seek(in.get(), target_us);
        if (indexed) indexed->push_back(added);
        EXPECT_GE(av_seek_frame(in.get(), -1, target_us, AVSEEK_FLAG_BACKWARD), 0);
        Landing l;
        while (static_cast<int>(l.pos.size()) < kPacketsCompared &&
               av_read_frame(in.get(), pkt.get()) >= 0) {
            if (in->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                l.pos.push_back(pkt->pos);
                l.dts.push_back(pkt->dts);
                l.data.emplace_back(reinterpret_cast<const char*>(pkt->data), pkt->size);
            }
            av_packet_unref(pkt.get());
        }
        out.push_back(std::move(l));
    }
    return out;
}

Landing land(const std::string& path, std::int64_t target_us, bool walk, bool* indexed = nullptr) {
    std::vector<bool> added;
    std::vector<Landing> l = land(path, {target_us}, walk, &added);
    if (indexed) *indexed = !added.empty() && added[0];
    return l.empty() ? Landing{} : l[0];
}

std::string cover_mp3() {
    const std::string png =
        fixture("seek-cover.png", {"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1"});
    return fixture("seek-cover.mp3",
                   {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=40", "-i",
                    png, "-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-b:a", "128k", "-c:v",
                    "copy", "-disposition:v", "attached_pic"});
}

}  // namespace

TEST(MpegAudioSeek, HeaderFields) {
    struct Case {
        std::uint32_t header;
        bool valid;
        int bytes, samples, rate;
    };
    const Case cases[] = {
        {0xFFFB9064, true, 417, 1152, 44100},  // MPEG-1 layer 3, 128 kbit/s
        {0xFFFB9264, true, 418, 1152, 44100},  // the same, padded
        {0xFFF38064, true, 208, 576, 22050},   // MPEG-2 layer 3, 64 kbit/s
        {0xFFE32864, true, 144, 576, 8000},    // MPEG-2.5 layer 3, 16 kbit/s
        {0xFFFDA404, true, 576, 1152, 48000},  // MPEG-1 layer 2, 192 kbit/s
        {0xFFFF9004, true, 312, 384, 44100},   // MPEG-1 layer 1, 288 kbit/s
        {0xFFFB0064, false, 0, 0, 0},          // free format: the size is not in the header
        {0xFFFBF064, false, 0, 0, 0},          // bit rate index 15
        {0xFFFB9C64, false, 0, 0, 0},          // reserved sample rate
        {0xFFEB9064, false, 0, 0, 0},          // reserved version
        {0xFFF99064, false, 0, 0, 0},          // reserved layer
        {0x49443304, false, 0, 0, 0},          // "ID3": no sync
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.header);
        MpegAudioFrame f;
        ASSERT_EQ(parse_mpeg_audio_header(c.header, f), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(f.bytes, c.bytes);
        EXPECT_EQ(f.samples, c.samples);
        EXPECT_EQ(f.sample_rate, c.rate);
    }
}

// The walk must land exactly where FFmpeg's own reading from the start lands,
// and the packets after it must be the same, for every kind of MPEG audio
// file and point in it.
TEST(MpegAudioSeek, LandsOnTheFrameFfmpegFindsByReading) {
    const std::vector<std::string> files = {
        fixture("seek-cbr.mp3", tone_args(440, 40, 44100, 2, "libmp3lame", "-b:a 192k")),
        fixture("seek-vbr.mp3", tone_args(523, 40, 48000, 1, "libmp3lame", "-q:a 2")),
        fixture("seek-mpeg2.mp3", tone_args(700, 40, 22050, 1, "libmp3lame", "-b:a 32k")),
        fixture("seek-bare.mp3", tone_args(350, 40, 32000, 2, "libmp3lame",
                                           "-b:a 96k -write_xing 0 -id3v2_version 0")),
        fixture("seek-layer2.mp2", tone_args(440, 40, 48000, 2, "mp2", "-b:a 192k")),
        cover_mp3(),
    };
    for (const std::string& file : files) {
        for (const std::int64_t target : {300'000LL, 12'345'000LL, 27'000'000LL, 39'800'000LL}) {
            SCOPED_TRACE(testing::Message() << file << " at " << target << " us");
            bool indexed = false;
            const Landing walked = land(file, target, true, &indexed);
            EXPECT_TRUE(indexed);
            ASSERT_FALSE(walked.pos.empty());
            EXPECT_EQ(walked, land(file, target, false));
        }
    }
}

// Junk between frames, a point past the end, or a file of another format:
// the walk leaves the seek to FFmpeg, which lands where it always did.
TEST(MpegAudioSeek, GivesUpOnAnythingButAnUnbrokenRunOfFrames) {
    const std::string cbr =
        fixture("seek-cbr.mp3", tone_args(440, 40, 44100, 2, "libmp3lame", "-b:a 192k"));
    test::TempDir dir;
    const std::string junk = (dir.path() / "junk-in-the-middle.mp3").string();
    std::string bytes = test::read_file(cbr);
    bytes.insert(bytes.size() / 2, std::string(1000, '\x55'));
    test::write_file(junk, bytes);
    const std::string flac = fixture("seek.flac", tone_args(440, 40, 44100, 2));

    struct Case {
        std::string file;
        std::int64_t target_us;
        bool indexed;
    };
    const Case cases[] = {
        {junk, 5'000'000, true},    // the junk lies beyond the frame wanted
        {junk, 35'000'000, false},  // the walk meets the junk
        {cbr, 45'000'000, false},   // past the end
        {flac, 20'000'000, false},  // not MPEG audio
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " at " << c.target_us << " us");
        bool indexed = !c.indexed;
        const Landing walked = land(c.file, c.target_us, true, &indexed);
        EXPECT_EQ(indexed, c.indexed);
        EXPECT_EQ(walked, land(c.file, c.target_us, false));
    }
}

// One context seeked back and forth, as the player does: entries added for
// one seek must not lead a later seek astray (a seek back into the stretch
// the walk skipped lands on its own frame, not on the last frame FFmpeg read
// before it).
TEST(MpegAudioSeek, RepeatedSeeksOnOneContextLandAsFfmpegDoes) {
    const std::string cbr =
        fixture("seek-cbr.mp3", tone_args(440, 40, 44100, 2, "libmp3lame", "-b:a 192k"));
    const std::vector<std::int64_t> targets = {27'000'000, 12'345'000, 39'800'000,
                                               300'000,    20'000'000, 26'900'000};
    const std::vector<Landing> walked = land(cbr, targets, true);
    const std::vector<Landing> read = land(cbr, targets, false);
    ASSERT_EQ(walked.size(), targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "seek " << i << " to " << targets[i] << " us");
        ASSERT_FALSE(walked[i].pos.empty());
        EXPECT_EQ(walked[i], read[i]);
    }
}
