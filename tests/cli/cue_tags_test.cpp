// tonvale-cli split --cue, run as a user would: every tag a sheet gives
// reaches its parts in every output format (read back by ffprobe), and a
// sheet in a legacy encoding without a byte order mark is read in it,
// guessed or named.

#include <algorithm>
#include <cctype>
#include <map>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::cli;
using test::fixture;
using test::lines;
using test::tone_args;

namespace {

using Tags = std::map<std::string, std::string>;

// The tags ffprobe reads from a file (the format's and the audio stream's),
// keys in lower case, without what muxers add on their own.
Tags ffprobe_tags(const std::string& path) {
    const auto r = test::run_command({"ffprobe", "-v", "error", "-show_entries",
                                      "format_tags:stream_tags", "-of", "default=nw=1", path});
    EXPECT_EQ(r.exit_code, 0) << path << ": " << r.err;
    Tags tags;
    for (const std::string& line : lines(r.out)) {
        if (line.rfind("TAG:", 0) != 0) continue;
        const std::size_t eq = line.find('=');
        std::string key = line.substr(4, eq - 4);
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        tags[key] = line.substr(eq + 1);
    }
    for (const char* own : {"encoder", "major_brand", "minor_version", "compatible_brands",
                            "handler_name", "vendor_id", "language"})
        tags.erase(own);
    return tags;
}

// Two tracks of 3 s on one file: the first with its own performer,
// songwriter and ISRC, the second with its own date, genre and comment.
const char* const kEveryTagSheet =
    "REM GENRE \"Progressive Rock\"\r\n"
    "REM DATE 1999\r\n"
    "REM DISCID 1A2B3C4D\r\n"
    "REM DISCNUMBER 2\r\n"
    "REM TOTALDISCS 3\r\n"
    "REM COMMENT \"Ripped twice\"\r\n"
    "PERFORMER \"The Band\"\r\n"
    "TITLE \"The Album\"\r\n"
    "SONGWRITER \"House Writer\"\r\n"
    "FILE \"album.wav\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    TITLE \"One\"\r\n"
    "    PERFORMER \"Guest\"\r\n"
    "    SONGWRITER \"Guest Writer\"\r\n"
    "    ISRC USRC17607839\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    TITLE \"Two\"\r\n"
    "    REM DATE 2001\r\n"
    "    REM GENRE Free Jazz\r\n"
    "    REM COMMENT \"Live take\"\r\n"
    "    INDEX 01 00:03:00\r\n";

// What each part holds, by the generic keys; `isrc_key` is where the
// format keeps the ISRC ("" where it has no place for one).
std::vector<Tags> expected_tags(const std::string& isrc_key) {
    const Tags album = {
        {"album", "The Album"}, {"album_artist", "The Band"},  {"disc", "2/3"},
        {"date", "1999"},       {"genre", "Progressive Rock"}, {"comment", "Ripped twice"}};
    Tags one = album, two = album;
    one["title"] = "One";
    one["artist"] = "Guest";
    one["track"] = "1/2";
    one["composer"] = "Guest Writer";
    if (!isrc_key.empty()) one[isrc_key] = "USRC17607839";
    two["title"] = "Two";
    two["artist"] = "The Band";
    two["track"] = "2/2";
    two["composer"] = "House Writer";
    two["date"] = "2001";
    two["genre"] = "Free Jazz";
    two["comment"] = "Live take";
    return {one, two};
}

TEST(CliCueTags, EveryTagOfTheSheetReachesThePartsInEveryFormat) {
    struct Case {
        const char* input_ext;
        const char* codec;                // how the input is encoded ("": by its extension)
        std::vector<std::string> format;  // split options beyond the sheet
        const char* part_ext;
        const char* isrc_key;
    };
    const Case cases[] = {
        {"flac", "", {}, "flac", "isrc"},
        {"mp3", "", {}, "mp3", "tsrc"},  // ID3's own ISRC frame
        {"ogg", "libvorbis", {}, "ogg", "isrc"},
        {"m4a", "aac", {}, "m4a", ""},  // the iTunes atoms hold no ISRC
        {"flac", "", {"--reencode", "-f", "opus"}, "opus", "isrc"},
        {"flac", "", {"--reencode", "-f", "mp3"}, "mp3", "tsrc"},
    };
    test::TempDir sheets;
    test::write_file(sheets.file("album.cue"), kEveryTagSheet);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input_ext) + " into " + c.part_ext);
        const std::string in = fixture(std::string("cli-cue-tags-tone.") + c.input_ext,
                                       tone_args(440, 6, 44100, 2, c.codec));
        test::TempDir dir;
        std::vector<std::string> split = {
            "split", in, "--cue", sheets.file("album.cue"), "-o", dir.path().string()};
        split.insert(split.end(), c.format.begin(), c.format.end());
        const auto r = cli(split);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto parts = lines(r.out);
        ASSERT_EQ(parts,
                  (std::vector<std::string>{dir.file(std::string("01 - One.") + c.part_ext),
                                            dir.file(std::string("02 - Two.") + c.part_ext)}));
        const std::vector<Tags> want = expected_tags(c.isrc_key);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            EXPECT_EQ(ffprobe_tags(parts[k]), want[k]) << parts[k];
            // The tags ride on the part's own audio: 3 s of the tone each.
            const test::DecodedAudio audio = test::decode_audio(parts[k]);
            ASSERT_TRUE(audio.ok) << parts[k];
            EXPECT_NEAR(static_cast<double>(audio.samples) / audio.sample_rate, 3.0, 0.03)
                << parts[k];
        }
    }
}

// A sheet of `titles`, 1 s apart, in UTF-8 (turned into a legacy encoding
// by iconv, the command line's own).
std::string sheet_of(const std::string& performer, const std::vector<std::string>& titles) {
    std::string s = "PERFORMER \"" + performer + "\"\r\nFILE \"album.wav\" WAVE\r\n";
    for (std::size_t k = 0; k < titles.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        s += "  TRACK 0" + n + " AUDIO\r\n    TITLE \"" + titles[k] + "\"\r\n    INDEX 01 00:0" +
             std::to_string(k) + ":00\r\n";
    }
    return s;
}

std::string in_encoding(const std::string& utf8, const std::string& encoding) {
    test::TempDir dir;
    test::write_file(dir.file("utf8"), utf8);
    const auto r = test::run_command({"iconv", "-f", "UTF-8", "-t", encoding, dir.file("utf8")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

TEST(CliCueTags, ALegacySheetIsReadInItsEncoding) {
    const std::string in = fixture("cli-cue-tags-tone-3s.wav", tone_args(440, 3, 8000, 1));
    // "Кино": "Группа крови", "Война", "Мама"
    const std::string band = "\u041a\u0438\u043d\u043e";
    const std::vector<std::string> cyrillic = {
        "\u0413\u0440\u0443\u043f\u043f\u0430 \u043a\u0440\u043e\u0432\u0438",
        "\u0412\u043e\u0439\u043d\u0430", "\u041c\u0430\u043c\u0430"};
    const std::vector<std::string> latin = {"Caf\u00e9", "\u00dcber", "No\u00ebl"};
    // Windows-1251's bytes of the Cyrillic titles, read as Windows-1252.
    const std::vector<std::string> misread = {
        "\u00c3\u00f0\u00f3\u00ef\u00ef\u00e0 \u00ea\u00f0\u00ee\u00e2\u00e8",
        "\u00c2\u00ee\u00e9\u00ed\u00e0", "\u00cc\u00e0\u00ec\u00e0"};
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> named;  // --cue-encoding, when given
        std::string performer;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"Windows-1251, guessed",
         in_encoding(sheet_of(band, cyrillic), "WINDOWS-1251"),
         {},
         band,
         cyrillic},
        {"Windows-1252, read as the fallback",
         in_encoding(sheet_of("Band", latin), "WINDOWS-1252"),
         {},
         "Band",
         latin},
        {"Windows-1251 named",
         in_encoding(sheet_of(band, cyrillic), "WINDOWS-1251"),
         {"--cue-encoding", "WINDOWS-1251"},
         band,
         cyrillic},
        {"a name wins over the guess",
         in_encoding(sheet_of(band, cyrillic), "WINDOWS-1251"),
         {"--cue-encoding", "WINDOWS-1252"},
         "\u00ca\u00e8\u00ed\u00ee",
         misread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ASSERT_EQ(c.bytes.find("\xEF\xBB\xBF"), std::string::npos);
        test::write_file(dir.file("album.cue"), c.bytes);
        const std::string out = dir.file("parts");
        std::filesystem::create_directory(out);
        std::vector<std::string> args = {"split", in, "--cue", dir.file("album.cue"), "-o", out};
        args.insert(args.end(), c.named.begin(), c.named.end());
        const auto r = cli(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto parts = lines(r.out);
        ASSERT_EQ(parts.size(), c.titles.size()) << r.out;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            EXPECT_EQ(parts[k], out + "/0" + std::to_string(k + 1) + " - " + c.titles[k] + ".wav");
            const Tags tags = ffprobe_tags(parts[k]);
            EXPECT_EQ(tags.count("title") ? tags.at("title") : "", c.titles[k]) << k;
            EXPECT_EQ(tags.count("artist") ? tags.at("artist") : "", c.performer) << k;
            const test::DecodedAudio audio = test::decode_audio(parts[k]);
            ASSERT_TRUE(audio.ok) << parts[k];
            EXPECT_EQ(audio.samples, 8000) << parts[k];  // PCM parts end on the sample
        }
    }
}

}  // namespace
