// tonvale-cli split, run as a user would: the parts each source makes (seen
// through --dry-run), the files a real split leaves, and the refusals.

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;
using test::run_command;
using test::tone_args;

using tonvale::test::cli;
using tonvale::test::lines;

namespace {

// A Windows-1252 sheet of 12 tracks, 1 s apart, each titled "Café k".
std::string legacy_sheet() {
    std::string s = "PERFORMER \"Band\"\r\nFILE \"other name.wav\" WAVE\r\n";
    for (int k = 1; k <= 12; ++k) {
        char line[128];
        std::snprintf(
            line, sizeof line,
            "  TRACK %02d AUDIO\r\n    TITLE \"Caf\xE9 %d\"\r\n    INDEX 01 00:%02d:00\r\n", k, k,
            k - 1);
        s += line;
    }
    return s;
}

TEST(CliSplit, DryRunPrintsOneJsonLinePerPart) {
    test::TempDir dir;
    const std::string in = fixture("cli-split-tone.wav", tone_args(440, 13, 8000, 1));
    const std::string out = dir.path().string();
    test::write_file(dir.file("album.cue"), legacy_sheet());
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> want;  // one text each line must hold, per line
    };
    const Case cases[] = {
        {{"--at", "2,00:05.5,0:00:09"},
         {"\"start\":0.000,\"end\":2.000", "\"start\":2.000,\"end\":5.500",
          "\"start\":5.500,\"end\":9.000", "\"start\":9.000,\"end\":13.000"}},
        {{"--every", "5s"},
         {"\"end\":5.000,\"length\":5.000", "\"end\":10.000",
          "\"start\":10.000,\"end\":13.000,\"length\":3.000"}},
        {{"--cue", dir.file("album.cue")},
         {"\"part\":1,\"track\":1,\"start\":0.000,\"end\":1.000,\"length\":1.000,"
          "\"title\":\"Caf\xC3\xA9 1\",\"performer\":\"Band\",\"file\":\"" +
              out + "/01 - Caf\xC3\xA9 1.wav\"",
          "", "", "", "", "", "", "", "", "", "", "\"track\":12,\"start\":11.000,\"end\":13.000"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"split", in, "--out", out, "--dry-run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = cli(args);
        ASSERT_EQ(r.exit_code, 0) << c.args[0] << ": " << r.err;
        const auto got = lines(r.out);
        ASSERT_EQ(got.size(), c.want.size()) << r.out;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].front(), '{');
            EXPECT_NE(got[k].find(c.want[k]), std::string::npos) << got[k];
        }
    }
    EXPECT_TRUE(test::names_in(dir.path()) == std::vector<std::string>{"album.cue"});
}

// An MP3's probed length counts the encoder's padding (30 s of tone reads a
// few tens of milliseconds longer): cut every 10 s it gives three parts, not
// a fourth of a few milliseconds.
TEST(CliSplit, EveryFoldsTheEncoderPaddingIntoTheLastPart) {
    test::TempDir dir;
    const std::string in = fixture("cli-split-tone-30s.mp3", tone_args(440, 30, 44100, 1));
    const auto r = cli({"split", in, "--out", dir.path().string(), "--dry-run", "--every", "10"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto got = lines(r.out);
    ASSERT_EQ(got.size(), 3u) << r.out;
    EXPECT_NE(got[2].find("\"start\":20.000,\"end\":30.0"), std::string::npos) << got[2];
}

TEST(CliSplit, SilenceSplitWritesThePartsAndPrintsThem) {
    test::TempDir dir;
    const std::string in = fixture(
        "cli-split-gaps.mp3",
        {"-f", "lavfi", "-i",
         "aevalsrc=exprs='if(between(t\\,3\\,5)+between(t\\,8\\,8.3)\\,0\\,0.5*sin(2*PI*440*t))':"
         "s=44100:d=11.3",
         "-ac", "2"});
    const auto r = cli({"split", in, "--silence", "--threshold", "-40", "--min-silence", "1",
                        "--out", dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{dir.file("cli-split-gaps 01.mp3"),
                                                      dir.file("cli-split-gaps 02.mp3")}));
    // Cut in the middle of the 2 s silence; the parts decode to exactly
    // their stretches, the last one to the input's end.
    EXPECT_NEAR(test::decode_audio(dir.file("cli-split-gaps 01.mp3")).samples / 44100.0, 4.0,
                0.001);
    EXPECT_NEAR(test::decode_audio(dir.file("cli-split-gaps 02.mp3")).samples / 44100.0, 7.3,
                0.001);
}

TEST(CliSplit, ReencodedPartsTakeTheFormatAsked) {
    test::TempDir dir;
    const std::string in = fixture("cli-split-tone-4s.wav", tone_args(440, 4, 44100, 2));
    const auto r = cli(
        {"split", in, "--at", "2", "--reencode", "--format", "flac", "--out", dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{dir.file("cli-split-tone-4s 01.flac"),
                                                      dir.file("cli-split-tone-4s 02.flac")}));
    for (const char* name : {"cli-split-tone-4s 01.flac", "cli-split-tone-4s 02.flac"}) {
        const test::DecodedAudio audio = test::decode_audio(dir.file(name));
        ASSERT_TRUE(audio.ok) << name;
        EXPECT_EQ(audio.samples, 2 * 44100) << name;
    }
    // A format's own limits hold for a split too.
    const auto bad = cli({"split", in, "--at", "2", "--reencode", "--format", "opus", "-r", "44100",
                          "--out", dir.path().string()});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("44100"), std::string::npos) << bad.err;
}

TEST(CliSplit, RefusalsNameTheCause) {
    test::TempDir dir;
    const std::string in = fixture("cli-split-tone.wav", tone_args(440, 13, 8000, 1));
    const std::string out = dir.path().string();
    std::string past = legacy_sheet();
    past += "  TRACK 13 AUDIO\r\n    INDEX 01 00:20:00\r\n";
    test::write_file(dir.file("past.cue"), past);
    // One track more than libcue holds (it would write the 100th over the 99th).
    std::string hundred = "FILE \"cli-split-tone.wav\" WAVE\n";
    for (int k = 1; k <= 100; ++k)
        hundred += "  TRACK " + std::to_string(k) +
                   " AUDIO\n    INDEX 01 00:00:" + std::to_string(k - 1) + "\n";
    test::write_file(dir.file("hundred.cue"), hundred);
    test::write_file(dir.file("junk.cue"), "not a sheet at all\n");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* said;
    };
    const Case cases[] = {
        {{}, 1, "exactly one of"},
        {{"--at", "3", "--every", "5"}, 1, "excludes"},
        {{"--at", "3,x"}, 1, "'x'"},
        {{"--at", "5,3"}, 1, "does not come after"},
        {{"--at", "20"}, 1, "not inside the input"},
        {{"--every", "-5"}, 1, "--every"},
        {{"--silence", "--threshold", "3"}, 1, "below 0"},
        {{"--cue", dir.file("past.cue")}, 2, "track 13 starts at 00:20.000, at or past the end"},
        {{"--cue", dir.file("junk.cue")}, 2, "cannot read it as a cue sheet"},
        {{"--cue", dir.file("hundred.cue")}, 2, "hundred.cue: the sheet lists 100 tracks"},
        {{"--cue", dir.file("past.cue"), "--pregap", "before"}, 1, "--pregap 'before'"},
        {{"--cue", dir.file("missing.cue")}, 2, "cannot open it"},
        {{"--silence"}, 2, "nothing to split"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"split", in, "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = cli(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(test::names_in(dir.path()),
              (std::vector<std::string>{"hundred.cue", "junk.cue", "past.cue"}));
}

// The audio before the first track's INDEX 01 (a pregap or a hidden track)
// goes into part 1, or with --pregap separate into a part 0: never nowhere.
TEST(CliSplit, AudioBeforeTheFirstTrackIsKept) {
    const std::string in = fixture("cli-split-tone.wav", tone_args(440, 13, 8000, 1));
    const test::DecodedAudio whole = test::decode_audio(in, true);
    ASSERT_TRUE(whole.ok);
    test::TempDir sheets;
    const std::string sheet = sheets.file("hidden.cue");
    test::write_file(sheet,
                     "FILE \"cli-split-tone.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
                     "    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:05:00\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> names;
        std::vector<int> starts_s;  // of each part; the last ends the input
    };
    const Case cases[] = {
        {{}, {"01 - One.wav", "02 - Two.wav"}, {0, 5}},
        {{"--pregap", "first"}, {"01 - One.wav", "02 - Two.wav"}, {0, 5}},
        {{"--pregap", "separate"},
         {"cli-split-tone 00.wav", "01 - One.wav", "02 - Two.wav"},
         {0, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "default" : c.args[1]);
        test::TempDir dir;
        std::vector<std::string> args = {"split", in, "--cue", sheet, "--out", dir.path().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = cli(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(lines(r.out).size(), c.names.size()) << r.out;
        for (std::size_t k = 0; k < c.names.size(); ++k) {
            EXPECT_EQ(lines(r.out)[k], dir.file(c.names[k]));
            // PCM parts hold exactly the input's samples of their stretch.
            const test::DecodedAudio part = test::decode_audio(dir.file(c.names[k]), true);
            const std::size_t from = static_cast<std::size_t>(c.starts_s[k]) * 8000;
            const std::size_t to = k + 1 < c.starts_s.size()
                                       ? static_cast<std::size_t>(c.starts_s[k + 1]) * 8000
                                       : whole.mono.size();
            EXPECT_TRUE(part.mono ==
                        std::vector<float>(whole.mono.begin() + from, whole.mono.begin() + to))
                << c.names[k] << ": " << part.mono.size() << " samples";
        }
    }
}

// Tracks shorter than one packet where they lie hold none and cannot be
// copied: every one is named, by --dry-run beforehand and by the split,
// which writes the others; --reencode writes them all.
TEST(CliSplit, PartsTooShortToCopyAreAllNamed) {
    // Raw AAC keeps whole packets (PCM, FLAC and MP3 parts are cut to the
    // sample and never left empty).
    const std::string in =
        fixture("cli-split-noise.aac", {"-f", "lavfi", "-i", "anoisesrc=d=8:a=0.5:seed=4", "-ac",
                                        "2", "-ar", "44100", "-c:a", "aac"});
    test::TempDir sheets;
    const std::string sheet = sheets.file("blips.cue");
    // Tracks of one sheet frame (1/75 s) at 2, 4 and 6 s.
    test::write_file(sheet,
                     "FILE \"cli-split-noise.aac\" WAVE\n"
                     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Blip\"\n    INDEX 01 00:02:00\n"
                     "  TRACK 03 AUDIO\n    INDEX 01 00:02:01\n"
                     "  TRACK 04 AUDIO\n    INDEX 01 00:04:00\n"
                     "  TRACK 05 AUDIO\n    INDEX 01 00:04:01\n"
                     "  TRACK 06 AUDIO\n    INDEX 01 00:06:00\n"
                     "  TRACK 07 AUDIO\n    INDEX 01 00:06:01\n");
    const std::vector<double> starts = {0, 2, 2 + 1 / 75.0, 4, 4 + 1 / 75.0, 6, 6 + 1 / 75.0};
    // The parts no packet falls in: each packet goes to the last part that
    // starts before it ends.
    std::vector<bool> reached(starts.size(), false);
    const test::PacketList packets = test::read_packets(in);
    for (const test::PacketInfo& p : packets.packets) {
        const double end = p.pts_s - packets.start_time_s + p.duration_s;
        for (std::size_t k = starts.size(); k-- > 0;)
            if (starts[k] < end) {
                reached[k] = true;
                break;
            }
    }
    std::vector<std::string> empty_named, written;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        if (!reached[k])
            empty_named.push_back("part " + n + " (track " + n + (k == 1 ? " \"Blip\"" : ""));
        else
            written.push_back(k == 1 ? "02 - Blip.aac" : "cli-split-noise 0" + n + ".aac");
    }
    ASSERT_GE(empty_named.size(), 2u);  // the fixture shows the fault

    test::TempDir dir;
    const std::string out = dir.path().string();
    const auto dry = cli({"split", in, "--cue", sheet, "--out", out, "--dry-run"});
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_EQ(lines(dry.out).size(), starts.size());
    const auto real = cli({"split", in, "--cue", sheet, "--out", out});
    EXPECT_EQ(real.exit_code, 2);
    for (const auto* r : {&dry, &real}) {
        EXPECT_NE(r->err.find(std::to_string(empty_named.size()) + " of 7 parts hold no packet"),
                  std::string::npos)
            << r->err;
        for (const std::string& name : empty_named)
            EXPECT_NE(r->err.find(name), std::string::npos) << name << " in " << r->err;
    }
    EXPECT_EQ(lines(real.out).size(), written.size()) << real.out;
    std::sort(written.begin(), written.end());
    EXPECT_EQ(test::names_in(dir.path()), written);

    test::TempDir again;
    const auto reencoded = cli(
        {"split", in, "--cue", sheet, "--out", again.path().string(), "--reencode", "-f", "flac"});
    ASSERT_EQ(reencoded.exit_code, 0) << reencoded.err;
    ASSERT_EQ(lines(reencoded.out).size(), starts.size());
    const double blip_s = test::decode_audio(lines(reencoded.out)[1]).samples / 44100.0;
    EXPECT_NEAR(blip_s, 1 / 75.0, 0.001);
}

}  // namespace
