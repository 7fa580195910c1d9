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
    ConversionJob job;
};

void run_probe(ProbeOutcome& o, const std::string& path) {
    o.job.probe_path = path;
    o.result = probe(o.job);
    o.accepted = probe_accepted(o.result, o.job);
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
        EXPECT_NEAR(o.job.media_duration / 1e6, 3.0, 0.1) << c.name;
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
        std::uint8_t ConversionJob::*flag;
    };
    const Case cases[] = {
        {"probe-adts.aac", tone_args(440, 2, 44100, 2, "aac", "-f adts"),
         &ConversionJob::aac_in_mp3},
        {"probe-mp2.mp2", tone_args(440, 2, 44100, 2, "mp2", "-f mp2"), &ConversionJob::mp2_in_mp3},
        {"probe-pcm.wav", tone_args(440, 2, 44100, 2, "pcm_s16le"), &ConversionJob::pcm_in_mp3},
        {"probe-flac.flac", tone_args(440, 2, 44100, 2, "flac"), &ConversionJob::flac_in_mp3},
    };
    for (const auto& c : cases) {
        const std::string real = fixture(c.name, c.args);
        ProbeOutcome as_mp3;
        run_probe(as_mp3, copy_to(real, dir.file(std::string("song-") + c.name + ".MP3")));
        EXPECT_EQ(as_mp3.result, 0) << c.name;
        EXPECT_TRUE(as_mp3.accepted) << c.name;
        EXPECT_EQ(as_mp3.job.*c.flag, 1) << c.name;
        const int flags = as_mp3.job.aac_in_mp3 + as_mp3.job.mp2_in_mp3 + as_mp3.job.pcm_in_mp3 +
                          as_mp3.job.flac_in_mp3;
        EXPECT_EQ(flags, 1) << c.name << ": only its own flag";

        ProbeOutcome own_name;
        run_probe(own_name, real);
        EXPECT_EQ(own_name.result, 0) << c.name;
        EXPECT_EQ(own_name.job.*c.flag, 0) << c.name << " under its own name";
    }
}

TEST(Probe, ReusedJobStartsFromCleanFlags) {
    test::TempDir dir;
    ConversionJob job;
    job.probe_path =
        copy_to(fixture("probe-adts.aac", tone_args(440, 2, 44100, 2, "aac", "-f adts")),
                dir.file("x.mp3"));
    ASSERT_EQ(probe(job), 0);
    ASSERT_EQ(job.aac_in_mp3, 1);
    job.probe_path = tone_mp3();
    ASSERT_EQ(probe(job), 0);
    EXPECT_EQ(job.aac_in_mp3, 0);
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
    EXPECT_LE(o.job.media_duration, 0);

    // Only a subtitle stream: nothing is decoded, the duration stays 0.
    ProbeOutcome subs;
    run_probe(subs,
              fixture("probe-subs-only.mkv",
                      {"-i", test::source_dir() + "/tests/engine/data/one.srt", "-c:s", "srt"}));
    EXPECT_EQ(subs.result, 0);
    EXPECT_EQ(subs.job.media_duration, 0);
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
            EXPECT_TRUE(o.result < 0 || o.job.media_duration <= 0) << c.path;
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
                                 << o.job.media_duration;
    }
    // Not a local file path at all.
    ProbeOutcome url;
    run_probe(url, "http://127.0.0.1:9/song.mp3");
    EXPECT_EQ(url.result, -1);
}
