// Cue sheets read through libcue: track lists, pregaps, tracks past the end,
// multi-file sheets, the tags they give their parts and the encodings sheets
// come in (named or guessed).

#include "engine/split/cue_sheet.h"

#include <cstdio>
#include <iconv.h>
#include <map>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

using namespace tonvale;

namespace {

// Turns a count of CD frames, 75 to the second, into the mm:ss:ff of an INDEX line. 15037 frames
// are 200 s and 37 frames, written "03:20:37". The width of two is a minimum: track 99 of
// `album_sheet` starts at "327:28:26", with three digits for the minutes, which the buffer still
// holds.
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
    // Track numbers count from 1 but starts from 0, so track 1 begins at 00:00:00 and has nothing
    // before it. A count of 100 writes "TRACK 100", which the test of refused sheets relies on.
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
    // The sheet is plain ASCII, which is also valid UTF-8, and is reported as that.
    EXPECT_EQ(sheet.encoding, "UTF-8");
    // A sheet gives starts only, so the last part can end nowhere but at the input's length: here
    // 180 s after track 12 starts at 2205.4267 s.
    const double length = 11 * 15037 / 75.0 + 180.0;
    const PartList list = cue_parts(sheet, length);
    ASSERT_TRUE(list.ok()) << list.error;
    ASSERT_EQ(list.parts.size(), 12u);
    for (int k = 0; k < 12; ++k) {
        const SplitPart& p = list.parts[static_cast<std::size_t>(k)];
        EXPECT_DOUBLE_EQ(p.start_s, k * 15037 / 75.0);
        // Each part has to end exactly where the next one starts, without gap or overlap. The
        // expected values use the same integer product over 75.0 for both edges, so rounding
        // cannot set them apart.
        EXPECT_DOUBLE_EQ(p.end_s, k == 11 ? length : (k + 1) * 15037 / 75.0);
        EXPECT_EQ(p.track, k + 1);
        EXPECT_EQ(p.title, "Song " + std::to_string(k + 1));
        EXPECT_EQ(p.performer, "The Band");  // the album's, as the track has none
    }
}

// INDEX 00 marks where a track's pregap begins and INDEX 01 where its music does. Parts are cut at
// INDEX 01, so a pregap plays at the end of the part before it.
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
    // `pregap_s` is the position of INDEX 00 in the file, 60 s, and not the pregap's length of
    // about 2.49 s. A track without INDEX 00 has -1, since 0 is a possible position.
    EXPECT_DOUBLE_EQ(sheet.tracks[1].pregap_s, 60.0);
    EXPECT_DOUBLE_EQ(sheet.tracks[0].pregap_s, -1.0);
    const PartList list = cue_parts(sheet, 200.0);
    ASSERT_TRUE(list.ok()) << list.error;
    ASSERT_EQ(list.parts.size(), 3u);
    EXPECT_DOUBLE_EQ(list.parts[0].end_s, 62.0 + 37 / 75.0);  // the pregap of track 2 included
    EXPECT_DOUBLE_EQ(list.parts[1].start_s, 62.0 + 37 / 75.0);
    EXPECT_DOUBLE_EQ(list.parts[1].end_s, 121.0);
    EXPECT_EQ(list.parts[1].performer, "Guest");
    // A track without a TITLE keeps an empty title; none is made up from its number.
    EXPECT_EQ(list.parts[2].title, "");
    EXPECT_DOUBLE_EQ(list.parts[2].end_s, 200.0);
}

// The error names the first track that does not fit, not the last. Track 10 starts at 1804.44 s
// and fits into 2000 s; track 11 starts at 10 * 15037 / 75 = 2004.933 s, which is 33:24.933, past
// the end at 33:20.000.
TEST(CueSheet, ATrackPastTheEndIsNamed) {
    const CueSheet sheet = parse_cue_sheet(album_sheet(12));
    ASSERT_TRUE(sheet.ok());
    // Track 12 starts at 2205.4 s; the input is 2000 s long.
    const PartList list = cue_parts(sheet, 2000.0);
    EXPECT_FALSE(list.ok());
    // One track that does not fit fails the whole list; the ten that would fit are not returned.
    EXPECT_TRUE(list.parts.empty());
    EXPECT_NE(list.error.find("track 11 (Song 11) starts at 33:24.933"), std::string::npos)
        << list.error;
    EXPECT_NE(list.error.find("33:20.000"), std::string::npos) << list.error;
}

TEST(CueSheet, Encodings) {
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows:
    // the "be" of "ber" would become part of it. The other literals with "ber" are split for the
    // same reason.
    const std::string body =
        "TITLE \"Caf\xC3\xA9\"\nFILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n"
        "    TITLE \"\xC3\x9C"
        "ber\"\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* name;
        std::string bytes;
        // The encoding passed to the parser. The UTF-8 rows and the one with a UTF-16 mark name
        // WINDOWS-1252 here and must still be read as what they are, so the name counts only for
        // bytes that are neither.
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
        // Latin-1 codes equal the first 256 Unicode code points, so the low byte is the character
        // itself and the high byte is zero. Little-endian puts the low byte first: \xE9 becomes E9
        // 00.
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
        // Titles come out in UTF-8 whatever the sheet was written in, so five different inputs can
        // be compared with UTF-8 literals in the same way.
        EXPECT_EQ(sheet.tracks[0].title, c.title) << c.name;
    }
}

TEST(CueSheet, SheetsThatGiveNoPartsSaySo) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* said;
    };
    // The NUL row appends '\0' to a std::string, because a NUL inside a literal would end the text
    // there. The bad UTF-16 row has a mark and then a single byte, half a code unit.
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
        // The sheet is passed on without looking at its ok(), so an error from parsing has to come
        // out in the part list too. The hand-written sheets start all their tracks well before 600
        // s and cannot fail for their length. The 100-track sheet runs far past it, and its track
        // count must be what is reported.
        const PartList list = cue_parts(parse_cue_sheet(c.bytes), 600.0);
        EXPECT_FALSE(list.ok()) << c.name;
        EXPECT_NE(list.error.find(c.said), std::string::npos) << c.name << ": " << list.error;
    }
}

// Time starts again at 0 with each FILE, so B1 at 0 s after A2 at 30 s is not a track out of
// order. Order and part ends count within one file.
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
    // The part keeps the number the sheet gives the track, 3, though it is the only part of b.wav.
    EXPECT_EQ(b.parts[0].track, 3);
    const PartList a = cue_parts(sheet, 100.0, "a.wav");
    ASSERT_EQ(a.parts.size(), 2u);
    EXPECT_DOUBLE_EQ(a.parts[0].end_s, 30.0);
    // A name the sheet does not have is an error; it does not fall back to the whole sheet or to
    // the first file.
    EXPECT_FALSE(cue_parts(sheet, 100.0, "c.wav").ok());
}

// The largest sheet libcue holds, one track below the refused sheet of 100. It also shows that
// minutes above 99 are read: the last INDEX 01 is 327:28:26, or 19648.3467 s.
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
    // In a.wav the first INDEX 01 is at 4 s and 30 frames, 4 + 30 / 75 = 4.4 s, so there is audio
    // before track 1. In b.wav the first track starts at 0.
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
    // With InFirstTrack the first part is stretched back to 0 and 4.4 is no edge at all. With
    // Separate the stretch from 0 to 4.4 s becomes a part of its own with track number 0, so the
    // list is one longer than the file's tracks.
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
            // The parts have to cover the input from 0 to 100 s without a hole, so each end is the
            // next start and the last end is the length.
            EXPECT_DOUBLE_EQ(list.parts[k].end_s, k + 1 < c.starts.size() ? c.starts[k + 1] : 100.0)
                << k;
            EXPECT_EQ(list.parts[k].track, c.tracks[k]) << k;
            EXPECT_EQ(list.parts[k].performer, "The Band") << k;
        }
        // A part 0 stands for no track of the sheet, so it has no title, though it does get the
        // album's performer.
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
    // A file that is not there gives a sheet with an error, not an exception.
    EXPECT_FALSE(read_cue_sheet(dir.file("missing.cue")).ok());
    // The path is the directory itself. It exists, so the message has to come from a check of what
    // kind of file it is.
    EXPECT_NE(read_cue_sheet(dir.path().string()).error.find("not a regular file"),
              std::string::npos);
}

// A sheet giving every tag it can: the album's, a track's own in place of
// the album's, and none where neither gives one.
TEST(CueSheet, EveryTagReachesItsParts) {
    // Track 1 has its own performer and songwriter, track 2 its own date, genre and comment, so
    // every fallback to the album is tested beside a value that replaces it. INDEX 01 at 2 s
    // leaves room for a part 0.
    const CueSheet sheet = parse_cue_sheet(
        "REM GENRE \"Progressive Rock\"\n"
        "REM DATE 1999\n"
        "REM DISCID 1A2B3C4D\n"
        "REM DISCNUMBER 2\n"
        "REM TOTALDISCS 3\n"
        "REM COMMENT \"Ripped twice\"\n"
        "PERFORMER \"The Band\"\n"
        "TITLE \"The Album\"\n"
        "SONGWRITER \"House Writer\"\n"
        "FILE \"a.flac\" WAVE\n"
        "  TRACK 01 AUDIO\n"
        "    TITLE \"One\"\n    PERFORMER \"Guest\"\n    SONGWRITER \"Guest Writer\"\n"
        "    ISRC USRC17607839\n"
        "    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
        "  TRACK 02 AUDIO\n"
        "    TITLE \"Two\"\n    REM DATE 2001\n    REM GENRE Free Jazz\n"
        "    REM COMMENT \"Live take\"\n    FLAGS DCP\n"
        "    INDEX 01 00:10:00\n");
    ASSERT_TRUE(sheet.ok()) << sheet.error;
    using Tags = std::map<std::string, std::string>;
    // The album's TITLE and PERFORMER go under "album" and "album_artist", and DISCNUMBER and
    // TOTALDISCS join as "2/3". The maps are compared whole, so DISCID and FLAGS, which are in the
    // sheet but not here, must not turn up as tags.
    const Tags album = {{"album", "The Album"}, {"album_artist", "The Band"},
                        {"date", "1999"},       {"genre", "Progressive Rock"},
                        {"disc", "2/3"},        {"comment", "Ripped twice"}};
    Tags one = album;
    one["composer"] = "Guest Writer";
    one["isrc"] = "USRC17607839";
    Tags two = album;
    // Track 2 names no songwriter and takes the album's as its composer. The album map itself has
    // no composer, so a part 0 gets none.
    two["composer"] = "House Writer";
    two["date"] = "2001";
    // The sheet gives this genre without quotes; both words have to be taken, not just the first.
    two["genre"] = "Free Jazz";
    two["comment"] = "Live take";
    struct Case {
        CuePregap pregap;
        std::vector<int> tracks;
        std::vector<std::string> performers;
        std::vector<Tags> tags;
    };
    const Case cases[] = {
        {CuePregap::InFirstTrack, {1, 2}, {"Guest", "The Band"}, {one, two}},
        // The part before the first track has the album's tags only.
        {CuePregap::Separate, {0, 1, 2}, {"The Band", "Guest", "The Band"}, {album, one, two}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pregap == CuePregap::Separate ? "separate" : "in the first track");
        // No file is named, which is accepted because the sheet has only one; with two it is
        // refused.
        const PartList list = cue_parts(sheet, 20.0, {}, c.pregap);
        ASSERT_TRUE(list.ok()) << list.error;
        ASSERT_EQ(list.parts.size(), c.tracks.size());
        for (std::size_t k = 0; k < list.parts.size(); ++k) {
            EXPECT_EQ(list.parts[k].track, c.tracks[k]) << k;
            EXPECT_EQ(list.parts[k].performer, c.performers[k]) << k;
            const Tags got(list.parts[k].tags.begin(), list.parts[k].tags.end());
            // Building the map silently drops a repeated key, so the sizes are compared first;
            // otherwise a tag given twice would go unnoticed.
            EXPECT_EQ(got.size(), list.parts[k].tags.size()) << k << ": a key given twice";
            EXPECT_EQ(got, c.tags[k]) << k;
        }
    }
    // A disc number without a total, and a sheet without tags.
    const CueSheet bare = parse_cue_sheet(
        "REM DISCNUMBER 1\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(bare.ok()) << bare.error;
    const PartList bare_parts = cue_parts(bare, 5.0);
    ASSERT_EQ(bare_parts.parts.size(), 1u);
    // Without a total the disc is "1", with no slash. Tags the sheet does not give are left out
    // and not added with empty values.
    EXPECT_EQ(Tags(bare_parts.parts[0].tags.begin(), bare_parts.parts[0].tags.end()),
              (Tags{{"disc", "1"}}));
}

// `utf8` in the legacy encoding `to`, by iconv.
std::string encoded(const std::string& utf8, const char* to) {
    const iconv_t cd = iconv_open(to, "UTF-8");
    // iconv_open reports an encoding it does not know by the value -1 cast to its handle type, not
    // by null.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv has no " << to;
        return {};
    }
    // Four bytes for each byte of input is more than the code pages used here can need, so iconv
    // does not stop for lack of room.
    std::string out(utf8.size() * 4, '\0');
    // iconv takes a pointer to a non-const char pointer, though it only moves that pointer along
    // and does not write to the input.
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    const std::size_t done = iconv(cd, &in, &in_left, &dst, &dst_left);
    iconv_close(cd);
    // iconv returns -1 when it meets a character the target cannot hold, so a case with such text
    // fails here and not later as a parser error.
    EXPECT_NE(done, static_cast<std::size_t>(-1)) << utf8 << " in " << to;
    // iconv counts `dst_left` down as it writes, so the difference is what was written. "Мир" is 6
    // bytes of UTF-8 and gets a buffer of 24; 3 bytes are written, 21 are left, and the result is
    // cut to 3.
    out.resize(out.size() - dst_left);
    return out;
}

// A sheet of one performer and `titles` as its tracks, 1 s apart.
std::string titled_sheet(const std::string& performer, const std::vector<std::string>& titles) {
    // Performer and titles go in between quotes as they are, so they must not contain an ASCII
    // double quote; the curly quotes of one case are other characters. The lines end in CRLF,
    // which the parser has to accept.
    std::string s = "PERFORMER \"" + performer + "\"\r\nFILE \"a.flac\" WAVE\r\n";
    for (std::size_t k = 0; k < titles.size(); ++k) {
        char head[64];
        std::snprintf(head, sizeof head, "  TRACK %02zu AUDIO\r\n", k + 1);
        // The parentheses make the title line a std::string first; without them `head` and a
        // literal would be added as two char pointers, which does not compile. `frames` gets whole
        // seconds, so title 2 starts at 00:01:00.
        s += head + ("    TITLE \"" + titles[k] + "\"\r\n") + "    INDEX 01 " +
             frames(static_cast<int>(k) * 75) + "\r\n";
    }
    return s;
}

// A sheet in a legacy encoding, without a byte order mark and without the
// encoding named: a non-Latin script's encoding is guessed; Latin text, which
// a guess on a few words gets wrong, is read as Windows-1252; a named
// encoding wins over the guess.
TEST(CueSheet, TheEncodingOfASheetIsGuessedUnlessNamed) {
    struct Case {
        const char* name;
        const char* written_in;
        const char* named;      // "" to guess
        const char* read_as;    // what the sheet says it was read as
        std::string performer;  // UTF-8
        std::vector<std::string> titles;
    };
    // Windows-1251 and KOI8-R give the same high bytes to different Cyrillic letters, so a wrong
    // guess between them gives wrong letters and no error. The curly quotes and the euro lie in
    // 0x80 to 0x9F, where ISO-8859-1 has control codes, so reading that row as Latin-1 would lose
    // them.
    const Case cases[] = {
        {"Russian album in Windows-1251",
         "WINDOWS-1251",
         "",
         "WINDOWS-1251",
         "Кино",
         {"Группа крови",
          "Закрой за мной "
          "дверь",
          "Война"}},
        {"one short Cyrillic title in Windows-1251",
         "WINDOWS-1251",
         "",
         "WINDOWS-1251",
         "Band",
         {"Мир"}},
        {"Russian album in KOI8-R",
         "KOI8-R",
         "",
         "KOI8-R",
         "Кино",
         {"Группа крови", "Война и мир"}},
        {"one French word", "WINDOWS-1252", "", "WINDOWS-1252", "Band", {"Café"}},
        {"German", "WINDOWS-1252", "", "WINDOWS-1252", "Bänd", {"Größe", "Über den Flüssen"}},
        {"Spanish and Danish",
         "WINDOWS-1252",
         "",
         "WINDOWS-1252",
         "Corazón",
         {"Canción española", "Ærø"}},
        {"Windows-1252's own quotes and euro",
         "WINDOWS-1252",
         "",
         "WINDOWS-1252",
         "Band",
         {"“Quoted” €5", "Noël"}},
        {"Windows-1251 named", "WINDOWS-1251", "WINDOWS-1251", "WINDOWS-1251", "Band", {"Мир"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string utf8 = titled_sheet(c.performer, c.titles);
        const std::string bytes = encoded(utf8, c.written_in);
        // Plain ASCII is the same bytes in these encodings and would be read as UTF-8, so the case
        // would pass without any guess being made.
        ASSERT_NE(bytes, utf8) << "the sheet must not be plain ASCII";
        const CueSheet sheet = parse_cue_sheet(bytes, c.named);
        ASSERT_TRUE(sheet.ok()) << sheet.error;
        EXPECT_EQ(sheet.encoding, c.read_as);
        // The text is compared as well as the encoding's name, since the right name alone does not
        // show that the bytes were converted with it.
        EXPECT_EQ(sheet.performer, c.performer);
        ASSERT_EQ(sheet.tracks.size(), c.titles.size());
        for (std::size_t k = 0; k < c.titles.size(); ++k)
            EXPECT_EQ(sheet.tracks[k].title, c.titles[k]) << k;
    }
    // A named encoding wins over what a guess would say: Windows-1251 bytes
    // named Windows-1252 are read as Windows-1252 ("Мир" as "Ìèð").
    const CueSheet named =
        parse_cue_sheet(encoded(titled_sheet("Band", {"Мир"}), "WINDOWS-1251"), "WINDOWS-1252");
    ASSERT_TRUE(named.ok()) << named.error;
    EXPECT_EQ(named.encoding, "WINDOWS-1252");
    ASSERT_EQ(named.tracks.size(), 1u);
    EXPECT_EQ(named.tracks[0].title, "Ìèð");
}

}  // namespace
