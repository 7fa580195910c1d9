// tonvale-cli cut and merge, run as a user would: exit codes, what they
// print, and the files they leave.

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/input/probe.h"
#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::fixture;
using test::run_command;
using test::tone_args;

using tonvale::test::cli;
using tonvale::test::trimmed;

TEST(CliCut, UsageErrorsExitWithOne) {
    test::TempDir dir;
    const std::string in = fixture("cli-tone.mp3", tone_args(440, 4, 44100, 2));
    const std::string out = dir.path().string();
    const std::vector<std::vector<std::string>> cases = {
        {"cut"},
        {"cut", in, "--start", "00:00:01.000", "--end", "00:00:02.000"},  // no --out
        {"cut", in, "--start", "00:00:02.000", "--end", "00:00:01.000", "--out",
         out},  // end < start
        {"cut", in, "--start", "00:00:01.000", "--end", "00:00:02.000", "--out", out, "--bogus"},
        {"cut", in, "--start", "00:00:01.000", "--end", "00:00:02.000", "--out", out, "--bitrate",
         "x"},
        {"cut", in, "--start"},
        {"merge", in, "--out", out},  // one file
    };
    for (const auto& args : cases) {
        const auto r = cli(args);
        EXPECT_EQ(r.exit_code, 1) << args.size() << " args; stderr: " << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

TEST(CliCut, CopyCutPrintsTheOutputAndLeavesTheInputAlone) {
    test::TempDir dir;
    const std::string in = fixture("cli-tone.mp3", tone_args(440, 4, 44100, 2));
    const std::string before = test::read_file(in);
    const auto r = cli({"cut", in, "--start", "00:00:01.000", "--end", "00:00:03.000", "--out",
                        dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), dir.file("cli-tone.mp3"));
    EXPECT_TRUE(r.err.empty()) << "stderr is not a terminal, yet: " << r.err;
    // Exactly the two seconds asked for, as FFmpeg decodes it.
    EXPECT_EQ(test::decode_audio(dir.file("cli-tone.mp3")).samples, 88200);
    EXPECT_EQ(test::read_file(in), before);

    // The same cut again gets a new name.
    const auto again = cli({"cut", in, "--start", "00:00:01.000", "--end", "00:00:03.000", "--out",
                            dir.path().string()});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(trimmed(again.out), dir.file("cli-tone(0).mp3"));
}

TEST(CliCut, MislabelledInputGetsTheContainerOfItsRealCodec) {
    test::TempDir src, dir;
    const std::string adts = fixture("cli-adts.aac", tone_args(440, 4, 44100, 2));
    const std::string in = src.file("song.mp3");
    fs::copy_file(adts, in);
    const std::string before = test::read_file(in);
    const auto r = cli({"cut", in, "--start", "00:00:00.500", "--end", "00:00:02.500", "--out",
                        dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), dir.file("song.aac"));
    EXPECT_EQ(test::names_in(src.path()), std::vector<std::string>{"song.mp3"});
    EXPECT_EQ(test::read_file(in), before);
    const auto audio = test::decode_audio(dir.file("song.aac"));
    ASSERT_TRUE(audio.ok);
    EXPECT_NEAR(double(audio.samples) / audio.sample_rate, 2.0, 3 * 1024.0 / 44100);
}

TEST(CliCut, FailedCopyFallsBackToMp3AndReencodeGoesStraightThere) {
    test::TempDir src, dir;
    // MP3 data under an extension no muxer knows: the copy has no container.
    const std::string in = src.file("take.zzzq");
    fs::copy_file(fixture("cli-tone.mp3", tone_args(440, 4, 44100, 2)), in);
    // MP3 settings need --reencode; the fallback writes the defaults.
    const auto r = cli({"cut", in, "--start", "00:00:01.000", "--end", "00:00:02.000", "--out",
                        dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), dir.file("take.mp3"));
    EXPECT_NE(r.err.find("MP3"), std::string::npos) << r.err;
    const auto audio = test::decode_audio(dir.file("take.mp3"));
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.sample_rate, 44100);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_NEAR(double(audio.samples), 44100.0, 1152.0);
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"take.mp3"});

    const std::string wav = fixture("cli-tone.wav", tone_args(440, 3, 48000, 1));
    const auto direct = cli({"cut", wav, "--start", "00:00:00.000", "--end", "00:00:01.000",
                             "--out", dir.path().string(), "--reencode", "--bitrate", "64000"});
    ASSERT_EQ(direct.exit_code, 0) << direct.err;
    EXPECT_EQ(trimmed(direct.out), dir.file("cli-tone.mp3"));
    EXPECT_TRUE(direct.err.empty()) << direct.err;
}

TEST(CliCut, RefusedInputsAndFoldersExitWithTwoNamingTheFile) {
    test::TempDir src, dir;
    const std::string garbage = src.file("noise.mp3");
    test::write_file(garbage, std::string(5000, '\x33'));
    const std::string good = fixture("cli-tone.mp3", tone_args(440, 4, 44100, 2));
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {{"cut", src.file("missing.mp3"), "--start", "0:0:0.0", "--end", "0:0:1.0", "--out",
          dir.path().string()},
         src.file("missing.mp3")},
        {{"cut", garbage, "--start", "0:0:0.0", "--end", "0:0:1.0", "--out", dir.path().string()},
         garbage},
        {{"cut", good, "--start", "0:0:0.0", "--end", "0:0:1.0", "--out", src.file("nowhere")},
         src.file("nowhere")},
        {{"merge", good, garbage, "--out", dir.path().string()}, garbage},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

TEST(CliMerge, JoinsFilesIntoOneMp3NamedAfterTheFirst) {
    test::TempDir dir;
    const std::string a = fixture("cli-merge-a.wav", tone_args(440, 2, 48000, 1));
    const std::string b = fixture("cli-merge-b.flac", tone_args(440, 3, 22050, 2));
    const auto r = cli({"merge", a, b, "--out", dir.path().string(), "--sample-rate", "32000",
                        "--channels", "1", "--bitrate", "96000"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), dir.file("cli-merge-a.mp3"));
    const auto audio = test::decode_audio(dir.file("cli-merge-a.mp3"));
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.sample_rate, 32000);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_NEAR(double(audio.samples), 5.0 * 32000, 2 * 1152.0);
}

// M4A rows joined as they are: every row's last AAC packet decodes to a
// whole frame, though its file gives it a shorter duration (the encoder's
// padding, which its edit list trims). A row another follows plays that
// whole frame, so the joined file's index counts it too: the index and the
// decoded audio differ by the last row's padding only, as the last row alone
// does.
TEST(CliMerge, AnM4aJoinsIndexAgreesWithItsAudio) {
    test::TempDir dir;
    // 2.3 s, 3.1 s and 1.7 s at 44100 Hz end 54, 518 and 218 samples into a
    // 1024-sample frame.
    const std::vector<std::string> rows = {
        fixture("cli-join-2300ms.m4a", tone_args(440, 2.3, 44100, 2, "aac")),
        fixture("cli-join-3100ms.m4a", tone_args(660, 3.1, 44100, 2, "aac")),
        fixture("cli-join-1700ms.m4a", tone_args(880, 1.7, 44100, 2, "aac")),
    };
    // Decoded samples beyond what the header states (its length is in
    // milliseconds, the M4A movie's time scale).
    const auto unindexed = [](const std::string& path) {
        const test::DecodedAudio audio = test::decode_audio(path);
        const test::PacketList index = test::read_packets(path);
        EXPECT_TRUE(audio.ok && index.opened) << path;
        return audio.samples - std::llround(index.duration_s * audio.sample_rate);
    };
    const auto r =
        cli({"merge", rows[0], rows[1], rows[2], "--format", "copy", "--out", dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = trimmed(r.out);
    EXPECT_EQ(out, dir.file("cli-join-2300ms.m4a"));
    const long long last_row = unindexed(rows.back());
    EXPECT_GT(last_row, 0);  // the encoder padded its last frame
    EXPECT_NEAR(static_cast<double>(unindexed(out)), static_cast<double>(last_row),
                44100 * 0.0005 + 1);
    // In the index every packet but the very last is a whole frame, as it decodes.
    const test::PacketList index = test::read_packets(out);
    ASSERT_GT(index.packets.size(), 300u);
    for (std::size_t i = 0; i + 1 < index.packets.size(); ++i)
        ASSERT_EQ(std::llround(index.packets[i].duration_s * 44100), 1024) << "packet " << i;
    // Every row's decoded samples, and the priming frame of each row after
    // the first, which the join keeps as audio.
    long long rows_decoded = 0;
    for (const std::string& row : rows) rows_decoded += test::decode_audio(row).samples;
    EXPECT_EQ(test::decode_audio(out).samples, rows_decoded + 2 * 1024);
}

TEST(CliCut, ShowsALivePercentageOnATerminal) {
    test::TempDir dir;
    const std::string in = fixture("cli-tone.mp3", tone_args(440, 4, 44100, 2));
    // script(1) gives the command a terminal; its output is what the terminal showed.
    const std::string command = "'" + test::built_program("tonvale-cli") + "' cut '" + in +
                                "' --start 00:00:01.000 --end 00:00:03.000 --out '" +
                                dir.path().string() + "'";
    const auto r = run_command({"script", "-qefc", command, "/dev/null"}, 60);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("100%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(dir.file("cli-tone.mp3")), std::string::npos) << r.out;
}

TEST(CliFormat, FormatOptionChoosesTheRowsExtensionAndSettings) {
    test::TempDir dir;
    const std::string a = fixture("cli-merge-a.wav", tone_args(440, 2, 48000, 1));
    const std::string b = fixture("cli-merge-b.flac", tone_args(440, 3, 22050, 2));
    struct Case {
        std::vector<std::string> args;
        const char* name;  // of the output in the folder
        int rate, channels;
        double seconds;
    };
    const std::string out = dir.path().string();
    const Case cases[] = {
        {{"merge", a, b, "-o", out, "--format", "m4a", "-c", "1", "-b", "64k"},
         "cli-merge-a.m4a",
         44100,
         1,
         5.0},
        // Opus decodes at 48 kHz whatever rate it was encoded at.
        {{"merge", a, b, "-o", out, "-f", "OPUS", "-r", "24000"},
         "cli-merge-a.opus",
         48000,
         2,
         5.0},
        {{"cut", b, "-s", "0.5", "-e", "2.5", "-o", out, "--reencode", "-f", "wav", "-r", "32k"},
         "cli-merge-b.wav",
         32000,
         2,
         2.0},
        {{"cut", a, "-s", "1", "-e", "2", "-o", out, "--reencode", "--format=flac"},
         "cli-merge-a.flac",
         44100,
         2,
         1.0},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(trimmed(r.out), dir.file(c.name));
        const auto audio = test::decode_audio(dir.file(c.name));
        ASSERT_TRUE(audio.ok) << c.name;
        EXPECT_EQ(audio.sample_rate, c.rate) << c.name;
        EXPECT_EQ(audio.channels, c.channels) << c.name;
        EXPECT_NEAR(double(audio.samples) / audio.sample_rate, c.seconds, 0.1) << c.name;
    }
}
