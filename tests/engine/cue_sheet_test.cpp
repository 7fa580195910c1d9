// Cue sheets read through libcue: track lists, pregaps, tracks past the end,
// multi-file sheets and the encodings sheets come in.

#include "engine/split/cue_sheet.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

using namespace tonvale;

namespace {

std::string frames(int total) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", total / 75 / 60, total / 75 % 60,
                  total % 75);
    return text;
}

// A sheet of `count` tracks on one file, track k starting at k*200.5 s
// (so frames count), titled "Song k".
std::string album_sheet(int count) {
    std::string s =
        "REM GENRE Rock\nPERFORMER \"The Band\"\nTITLE \"Album\"\n"
        "FILE \"album.flac\" WAVE\n";
    for (int k = 0; k < count; ++k) {
        char head[64];
        std::snprintf(head, sizeof head, "  TRACK %02d AUDIO\n", k + 1);
        s += head;
        s += "    TITLE \"Song " + std::to_string(k + 1) + "\"\n";
        s += "    INDEX 01 " + frames(k * 15037) + "\n";  // 200.4933 s apart
    }
    return s;
}

TEST(CueSheet, TwelveTracksGiveTwelveContiguousParts) {
    const CueSheet sheet = parse_cue_sheet(album_sheet(12));
    ASSERT_TRUE(sheet.ok()) << sheet.error;
    EXPECT_EQ(sheet.title, "Album");
    EXPECT_EQ(sheet.encoding, "UTF-8");
    const double length = 11 * 15037 / 75.0 + 180.0;
    const PartList list = cue_parts(sheet, length);
    ASSERT_TRUE(list.ok()) << list.error;
    ASSERT_EQ(list.parts.size(), 12u);
    for (int k = 0; k < 12; ++k) {
        const SplitPart& p = list.parts[static_cast<std::size_t>(k)];
        EXPECT_DOUBLE_EQ(p.start_s, k * 15037 / 75.0);
        EXPECT_DOUBLE_EQ(p.end_s, k == 11 ? length : (k + 1) * 15037 / 75.0);
        EXPECT_EQ(p.track, k + 1);
        EXPECT_EQ(p.title, "Song " + std::to_string(k + 1));
        EXPECT_EQ(p.performer, "The Band");  // the album's, as the track has none
    }
}

TEST(CueSheet, PregapsStayWithTheTrackBefore) {
    const std::string text =
        "FILE \"a.wav\" WAVE\n"
        "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    PERFORMER \"Guest\"\n"
        "    INDEX 00 01:00:00\n    INDEX 01 01:02:37\n"
        "  TRACK 03 AUDIO\n    INDEX 00 02:00:00\n    INDEX 01 02:01:00\n";
    const CueSheet sheet = parse_cue_sheet(text);
    ASSERT_TRUE(sheet.ok()) << sheet.error;
    ASSERT_EQ(sheet.tracks.size(), 3u);
    EXPECT_DOUBLE_EQ(sheet.tracks[1].pregap_s, 60.0);
    EXPECT_DOUBLE_EQ(sheet.tracks[0].pregap_s, -1.0);
    const PartList list = cue_parts(sheet, 200.0);
    ASSERT_TRUE(list.ok()) << list.error;
    ASSERT_EQ(list.parts.size(), 3u);
    EXPECT_DOUBLE_EQ(list.parts[0].end_s, 62.0 + 37 / 75.0);  // the pregap of track 2 included
    EXPECT_DOUBLE_EQ(list.parts[1].start_s, 62.0 + 37 / 75.0);
    EXPECT_DOUBLE_EQ(list.parts[1].end_s, 121.0);
    EXPECT_EQ(list.parts[1].performer, "Guest");
    EXPECT_EQ(list.parts[2].title, "");
    EXPECT_DOUBLE_EQ(list.parts[2].end_s, 200.0);
}

TEST(CueSheet, ATrackPastTheEndIsNamed) {
    const CueSheet sheet = parse_cue_sheet(album_sheet(12));
    ASSERT_TRUE(sheet.ok());
    // Track 12 starts at 2205.4 s; the input is 2000 s long.
    const PartList list = cue_parts(sheet, 2000.0);
    EXPECT_FALSE(list.ok());
    EXPECT_TRUE(list.parts.empty());
    EXPECT_NE(list.error.find("track 11 (Song 11) starts at 33:24.933"), std::string::npos)
        << list.error;
    EXPECT_NE(list.error.find("33:20.000"), std::string::npos) << list.error;
}

TEST(CueSheet, Encodings) {
    const std::string body =
        "TITLE \"Caf\xC3\xA9\"\nFILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n"
        "    TITLE \"\xC3\x9C"
        "ber\"\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string legacy;
        const char* encoding;
        const char* title;
    };
    // UTF-16LE with its mark, made from the ASCII/Latin-1 body byte by byte.
    std::string utf16 = "\xFF\xFE";
    const std::string latin1 =
        "TITLE \"Caf\xE9\"\nFILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n"
        "    TITLE \"\xDC"
        "ber\"\n    INDEX 01 00:00:00\r\n";
    for (const char c : latin1) {
        utf16 += c;
        utf16 += '\0';
    }
    const Case cases[] = {
        {"utf-8", body, "WINDOWS-1252", "UTF-8",
         "\xC3\x9C"
         "ber"},
        {"utf-8 with mark", "\xEF\xBB\xBF" + body, "WINDOWS-1252", "UTF-8",
         "\xC3\x9C"
         "ber"},
        {"windows-1252", latin1, "WINDOWS-1252", "WINDOWS-1252",
         "\xC3\x9C"
         "ber"},
        {"utf-16 with mark", utf16, "WINDOWS-1252", "UTF-16",
         "\xC3\x9C"
         "ber"},
        // "Привет" in Windows-1251, read as asked.
        {"windows-1251",
         "FILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"\xCF\xF0\xE8\xE2\xE5\xF2\"\n"
         "    INDEX 01 00:00:00\n",
         "WINDOWS-1251", "WINDOWS-1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        // "テスト" in Shift_JIS.
        {"shift_jis",
         "FILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"\x83\x65\x83\x58\x83\x67\"\n"
         "    INDEX 01 00:00:00\n",
         "SHIFT_JIS", "SHIFT_JIS", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
    };
    for (const Case& c : cases) {
        const CueSheet sheet = parse_cue_sheet(c.bytes, c.legacy);
        ASSERT_TRUE(sheet.ok()) << c.name << ": " << sheet.error;
        EXPECT_EQ(sheet.encoding, c.encoding) << c.name;
        ASSERT_EQ(sheet.tracks.size(), 1u) << c.name;
        EXPECT_EQ(sheet.tracks[0].title, c.title) << c.name;
    }
}

TEST(CueSheet, SheetsThatGiveNoPartsSaySo) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* said;
    };
    const Case cases[] = {
        {"no sheet", "this is not a cue sheet\n", "cannot read it as a cue sheet"},
        {"no tracks", "TITLE \"x\"\nFILE \"a.wav\" WAVE\n", "cannot read it as a cue sheet"},
        {"no index 01", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n",
         "no INDEX 01"},
        {"backwards",
         "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:10:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n",
         "not after the track before"},
        {"nul byte", std::string("FILE \"a.wav\" WAVE\n") + '\0' + "  TRACK 01 AUDIO\n", "NUL"},
        {"bad utf-16", "\xFF\xFE\x41", "UTF-16"},
        // libcue holds 99 tracks and writes the 100th over the 99th.
        {"100 tracks", album_sheet(100), "lists 100 tracks, and libcue took 99"},
        {"two files",
         "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"b.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         "names 2 audio files"},
    };
    for (const Case& c : cases) {
        const PartList list = cue_parts(parse_cue_sheet(c.bytes), 600.0);
        EXPECT_FALSE(list.ok()) << c.name;
        EXPECT_NE(list.error.find(c.said), std::string::npos) << c.name << ": " << list.error;
    }
}

TEST(CueSheet, TheChosenFileOfAMultiFileSheet) {
    const CueSheet sheet = parse_cue_sheet(
        "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"A1\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"A2\"\n    INDEX 01 00:30:00\n"
        "FILE \"b.wav\" WAVE\n  TRACK 03 AUDIO\n    TITLE \"B1\"\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(sheet.ok()) << sheet.error;
    EXPECT_EQ(sheet.files, (std::vector<std::string>{"a.wav", "b.wav"}));
    const PartList b = cue_parts(sheet, 100.0, "b.wav");
    ASSERT_TRUE(b.ok()) << b.error;
    ASSERT_EQ(b.parts.size(), 1u);
    EXPECT_EQ(b.parts[0].title, "B1");
    EXPECT_EQ(b.parts[0].track, 3);
    const PartList a = cue_parts(sheet, 100.0, "a.wav");
    ASSERT_EQ(a.parts.size(), 2u);
    EXPECT_DOUBLE_EQ(a.parts[0].end_s, 30.0);
    EXPECT_FALSE(cue_parts(sheet, 100.0, "c.wav").ok());
}

TEST(CueSheet, NinetyNineTracksAreTakenWhole) {
    const CueSheet sheet = parse_cue_sheet(album_sheet(99));
    ASSERT_TRUE(sheet.ok()) << sheet.error;
    ASSERT_EQ(sheet.tracks.size(), 99u);
    EXPECT_EQ(sheet.tracks.back().title, "Song 99");
    EXPECT_DOUBLE_EQ(sheet.tracks.back().start_s, 98 * 15037 / 75.0);
}

// What lies before the first track's INDEX 01 (a pregap, or a hidden track)
// goes into the first part, or into a part 0 of its own: never nowhere.
TEST(CueSheet, AudioBeforeTheFirstTrackIsInAPart) {
    const CueSheet sheet = parse_cue_sheet(
        "PERFORMER \"The Band\"\n"
        "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
        "    INDEX 00 00:00:00\n    INDEX 01 00:04:30\n"
        "  TRACK 02 AUDIO\n    INDEX 01 00:30:00\n"
        "FILE \"b.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 04 AUDIO\n    INDEX 01 00:10:00\n");
    ASSERT_TRUE(sheet.ok()) << sheet.error;
    struct Case {
        const char* file;
        CuePregap pregap;
        std::vector<double> starts;
        std::vector<int> tracks;
    };
    const Case cases[] = {
        {"a.wav", CuePregap::InFirstTrack, {0.0, 30.0}, {1, 2}},
        {"a.wav", CuePregap::Separate, {0.0, 4.4, 30.0}, {0, 1, 2}},
        // A first track at 0 has nothing before it.
        {"b.wav", CuePregap::Separate, {0.0, 10.0}, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.pregap == CuePregap::Separate ? ", separate" : ""));
        const PartList list = cue_parts(sheet, 100.0, c.file, c.pregap);
        ASSERT_TRUE(list.ok()) << list.error;
        ASSERT_EQ(list.parts.size(), c.starts.size());
        for (std::size_t k = 0; k < list.parts.size(); ++k) {
            EXPECT_DOUBLE_EQ(list.parts[k].start_s, c.starts[k]) << k;
            EXPECT_DOUBLE_EQ(list.parts[k].end_s, k + 1 < c.starts.size() ? c.starts[k + 1] : 100.0)
                << k;
            EXPECT_EQ(list.parts[k].track, c.tracks[k]) << k;
            EXPECT_EQ(list.parts[k].performer, "The Band") << k;
        }
        if (c.tracks.front() == 0) {
            EXPECT_EQ(list.parts.front().title, "");
        }
    }
    // A track before the first one is still refused, whatever came before.
    const PartList backwards =
        cue_parts(parse_cue_sheet("FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:10:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n"),
                  100.0);
    EXPECT_NE(backwards.error.find("not after the track before"), std::string::npos)
        << backwards.error;
}

TEST(CueSheet, ReadFromAFile) {
    test::TempDir dir;
    test::write_file(dir.file("a.cue"), album_sheet(2));
    const CueSheet sheet = read_cue_sheet(dir.file("a.cue"));
    ASSERT_TRUE(sheet.ok()) << sheet.error;
    EXPECT_EQ(sheet.tracks.size(), 2u);
    EXPECT_FALSE(read_cue_sheet(dir.file("missing.cue")).ok());
    EXPECT_NE(read_cue_sheet(dir.path().string()).error.find("not a regular file"),
              std::string::npos);
}

}  // namespace
