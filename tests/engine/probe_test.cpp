#include "engine/input/probe.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::fixture;
using test::tone_args;

namespace {

struct ProbeOutcome {
    int result = 0;
    bool accepted = false;
    ProbeResult found;
};

void run_probe(ProbeOutcome& o, const std::string& path) {
    o.found = probe(path);
    o.result = o.found.code;
    o.accepted = o.found.accepted();
}

std::string tone_mp3() { return fixture("probe-tone.mp3", tone_args(440, 3, 44100, 2)); }

std::string cover_image(const std::string& codec_ext) {
    return fixture("probe-cover." + codec_ext,
                   {"-f", "lavfi", "-i", "testsrc=size=64x64:duration=1", "-frames:v", "1"});
}

std::string copy_to(const std::string& src, const std::string& dst) {
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    return dst;
}

}  // namespace

TEST(Probe, AcceptsAudioWithCoverPicturesAndSubtitles) {
    const std::string mp3 = tone_mp3();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"probe-cover-png.mp3",
         {"-i", mp3, "-i", cover_image("png"), "-map", "0", "-map", "1", "-c", "copy",
          "-disposition:v", "attached_pic", "-id3v2_version", "3"}},
        {"probe-cover-jpg.mp3",
         {"-i", mp3, "-i", cover_image("jpg"), "-map", "0", "-map", "1", "-c", "copy",
          "-disposition:v", "attached_pic", "-id3v2_version", "3"}},
        {"probe-subtitle.mkv",
         {"-i", mp3, "-i", test::source_dir() + "/tests/engine/data/one.srt", "-map", "0:a", "-map",
          "1", "-c:a", "copy", "-c:s", "srt"}},
    };
    for (const auto& c : cases) {
        ProbeOutcome o;
        run_probe(o, fixture(c.name, c.args));
        EXPECT_EQ(o.result, 0) << c.name;
        EXPECT_TRUE(o.accepted) << c.name;
        EXPECT_NEAR(o.found.duration_us / 1e6, 3.0, 0.1) << c.name;
    }
}

TEST(Probe, RefusesVideo) {
    ProbeOutcome o;
    run_probe(o, fixture("probe-video.mp4",
                         {"-f", "lavfi", "-i", "testsrc=size=64x64:duration=1", "-f", "lavfi", "-i",
                          "sine=d=1", "-c:v", "libx264", "-c:a", "aac", "-shortest"}));
    EXPECT_EQ(o.result, -1);
    EXPECT_FALSE(o.accepted);
}

TEST(Probe, FlagsAudioMislabelledAsMp3) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ProbeResult::*flag;
        const char* real_extension;
    };
    const Case cases[] = {
        {"probe-adts.aac", tone_args(440, 2, 44100, 2, "aac", "-f adts"), &ProbeResult::aac_in_mp3,
         ".aac"},
        {"probe-mp2.mp2", tone_args(440, 2, 44100, 2, "mp2", "-f mp2"), &ProbeResult::mp2_in_mp3,
         ".mp2"},
        {"probe-pcm.wav", tone_args(440, 2, 44100, 2, "pcm_s16le"), &ProbeResult::pcm_in_mp3,
         ".wav"},
        {"probe-flac.flac", tone_args(440, 2, 44100, 2, "flac"), &ProbeResult::flac_in_mp3,
         ".flac"},
    };
    for (const auto& c : cases) {
        const std::string real = fixture(c.name, c.args);
        ProbeOutcome as_mp3;
        run_probe(as_mp3, copy_to(real, dir.file(std::string("song-") + c.name + ".MP3")));
        EXPECT_EQ(as_mp3.result, 0) << c.name;
        EXPECT_TRUE(as_mp3.accepted) << c.name;
        EXPECT_TRUE(as_mp3.found.*c.flag) << c.name;
        const int flags = as_mp3.found.aac_in_mp3 + as_mp3.found.mp2_in_mp3 +
                          as_mp3.found.pcm_in_mp3 + as_mp3.found.flac_in_mp3;
        EXPECT_EQ(flags, 1) << c.name << ": only its own flag";
        EXPECT_EQ(as_mp3.found.real_extension(), c.real_extension) << c.name;

        ProbeOutcome own_name;
        run_probe(own_name, real);
        EXPECT_EQ(own_name.result, 0) << c.name;
        EXPECT_FALSE(own_name.found.*c.flag) << c.name << " under its own name";
        EXPECT_EQ(own_name.found.real_extension(), "") << c.name;
    }
}

// Each probe is a value of its own: a mislabelled file, then a refused one,
// then a plain one, probed in turn, each say only what their own file holds.
TEST(Probe, EachResultDescribesOnlyItsOwnFile) {
    test::TempDir dir;
    const std::string aac_as_mp3 =
        copy_to(fixture("probe-adts.aac", tone_args(440, 2, 44100, 2, "aac", "-f adts")),
                dir.file("x.mp3"));
    test::write_file(dir.file("text.mp3"), "This is not audio at all.\n");

    const ProbeResult first = probe(aac_as_mp3);
    const ProbeResult refused = probe(dir.file("text.mp3"));
    const ProbeResult plain = probe(tone_mp3());

    ASSERT_TRUE(first.accepted());
    EXPECT_TRUE(first.aac_in_mp3);
    EXPECT_EQ(first.real_extension(), ".aac");
    EXPECT_FALSE(first.cause.failed());

    EXPECT_FALSE(refused.accepted());
    EXPECT_LT(refused.code, 0);
    EXPECT_EQ(refused.cause.step, FailureStep::Open);
    EXPECT_TRUE(unreadable_as_audio(refused.cause)) << "error " << refused.cause.error;
    EXPECT_EQ(refused.duration_us, 0);
    EXPECT_FALSE(refused.aac_in_mp3 || refused.mp2_in_mp3 || refused.pcm_in_mp3 ||
                 refused.flac_in_mp3);
    EXPECT_EQ(refused.sample_rate, 0);
    EXPECT_EQ(refused.channels, 0);

    ASSERT_TRUE(plain.accepted());
    EXPECT_FALSE(plain.aac_in_mp3);
    EXPECT_EQ(plain.real_extension(), "");
    EXPECT_FALSE(plain.cause.failed());
    EXPECT_NEAR(plain.duration_us / 1e6, 3.0, 0.1);
}

// What the file holds: rate, channels and bit rate of its audio stream, as
// the fixture was made.
TEST(Probe, TellsTheAudioStreamsRateChannelsAndBitRate) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int rate;
        int channels;
        std::int64_t bit_rate;  // 0: not checked (lossless)
    };
    const Case cases[] = {
        {"probe-params-44k-stereo.mp3", tone_args(440, 2, 44100, 2, "libmp3lame", "-b:a 128k"),
         44100, 2, 128000},
        {"probe-params-22k-mono.mp3", tone_args(440, 2, 22050, 1, "libmp3lame", "-b:a 64k"), 22050,
         1, 64000},
        {"probe-params-48k-mono.flac", tone_args(440, 2, 48000, 1, "flac"), 48000, 1, 0},
        {"probe-params-8k-stereo.wav", tone_args(440, 2, 8000, 2, "pcm_s16le"), 8000, 2,
         8000 * 2 * 16},
    };
    for (const auto& c : cases) {
        const ProbeResult found = probe(fixture(c.name, c.args));
        ASSERT_TRUE(found.accepted()) << c.name;
        EXPECT_EQ(found.sample_rate, c.rate) << c.name;
        EXPECT_EQ(found.channels, c.channels) << c.name;
        if (c.bit_rate > 0) {
            EXPECT_EQ(found.bit_rate, c.bit_rate) << c.name;
        }
    }
}

TEST(Probe, RefusesFilesWithoutDurationOrDecodableAudio) {
    const std::string mp3 = tone_mp3();
    // Live Matroska carries no duration.
    const std::string no_duration = fixture(
        "probe-noduration2.mkv",
        {"-f", "lavfi", "-i", "sine=d=2", "-c:a", "libopus", "-f", "matroska", "-live", "1"});
    ProbeOutcome o;
    run_probe(o, no_duration);
    EXPECT_FALSE(o.accepted);
    EXPECT_LE(o.found.duration_us, 0);

    // Only a subtitle stream: nothing is decoded, the duration stays 0.
    ProbeOutcome subs;
    run_probe(subs,
              fixture("probe-subs-only.mkv",
                      {"-i", test::source_dir() + "/tests/engine/data/one.srt", "-c:s", "srt"}));
    EXPECT_EQ(subs.result, 0);
    EXPECT_EQ(subs.found.duration_us, 0);
    EXPECT_FALSE(subs.accepted);
}

TEST(Probe, BadInputsGiveAClearRefusal) {
    test::TempDir dir;
    const std::string mp3 = tone_mp3();
    const std::string bytes = test::read_file(mp3);

    test::write_file(dir.file("empty.mp3"), "");
    test::write_file(dir.file("text.mp3"), "This is not audio at all.\nJust some words.\n");
    test::write_file(dir.file("half.mp3"), bytes.substr(0, bytes.size() / 2));
    fs::create_directory(dir.file("folder.mp3"));

    struct Case {
        std::string path;
        bool accepted;
    } cases[] = {
        {dir.file("empty.mp3"), false},
        {dir.file("text.mp3"), false},
        {dir.file("folder.mp3"), false},
        {dir.file("missing.mp3"), false},
        {"", false},
        {dir.file("half.mp3"), true},  // what is there is valid audio
    };
    for (const auto& c : cases) {
        ProbeOutcome o;
        run_probe(o, c.path);
        EXPECT_EQ(o.accepted, c.accepted) << c.path << " result " << o.result;
        if (!c.accepted) {
            EXPECT_TRUE(o.result < 0 || o.found.duration_us <= 0) << c.path;
        }
    }
}

TEST(Probe, OddNamesAreOpenedAsLocalFiles) {
    test::TempDir dir;
    const std::string mp3 = tone_mp3();
    for (const std::string name :
         {"with spaces.mp3", "quote's \"double\".mp3", "日本語の歌.mp3", "Ünïcödé ñ.mp3",
          "colon:inside.mp3", "http:not-a-url.mp3", "#hash%20.mp3"}) {
        ProbeOutcome o;
        run_probe(o, copy_to(mp3, dir.file(name)));
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_TRUE(o.accepted) << name;
    }
    // A relative name with a colon is not taken for a protocol either.
    const auto cwd = fs::current_path();
    fs::current_path(dir.path());
    ProbeOutcome rel;
    run_probe(rel, "colon:inside.mp3");
    fs::current_path(cwd);
    EXPECT_TRUE(rel.accepted);
}

TEST(Probe, NeverFollowsPlaylistsToOtherFilesOrTheNetwork) {
    test::TempDir dir;
    const std::string mp3 = tone_mp3();
    const std::string hls =
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3,\n" + mp3 + "\n#EXT-X-ENDLIST\n";
    test::write_file(dir.file("playlist.mp3"), hls);
    test::write_file(dir.file("concat.mp3"), "ffconcat version 1.0\nfile '" + mp3 + "'\n");
    test::write_file(dir.file("remote.m3u8"),
                     "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3,\nhttp://127.0.0.1:9/a.mp3\n"
                     "#EXT-X-ENDLIST\n");
    for (const char* name : {"playlist.mp3", "concat.mp3", "remote.m3u8"}) {
        ProbeOutcome o;
        run_probe(o, dir.file(name));
        EXPECT_FALSE(o.accepted) << name << " result " << o.result << " duration "
                                 << o.found.duration_us;
    }
    // Not a local file path at all.
    ProbeOutcome url;
    run_probe(url, "http://127.0.0.1:9/song.mp3");
    EXPECT_EQ(url.result, -1);
}
