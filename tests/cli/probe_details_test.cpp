// tonvale-cli probe's description of a file, checked against what ffprobe
// itself reads from the same file for every fixture format; a refused file's
// cause in words; --format text.

#include <map>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;
using test::run_command;

using tonvale::test::cli;
using tonvale::test::contains;

namespace {

// ffprobe's own values for the first audio stream and the file, by name.
std::map<std::string, std::string> ffprobe_values(const std::string& path) {
    // The exit code is not looked at: if ffprobe fails, names are missing from the map and the
    // caller's at() throws.
    const auto r =
        run_command({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                     "format=format_name,duration:stream=codec_name,profile,sample_rate,channels,"
                     "channel_layout,sample_fmt,bits_per_raw_sample,bit_rate",
                     "-of", "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> out;
    std::size_t from = 0;
    // Takes only lines ended by a newline; text after the last newline would be dropped.
    for (std::size_t nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1) {
        const std::string line = r.out.substr(from, nl - from);
        // Splits at the first '=', so a value may itself hold one.
        const auto eq = line.find('=');
        // The stream's bit rate comes before the format's entries: keep it.
        if (eq != std::string::npos && !out.count(line.substr(0, eq)))
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The raw JSON value of `key` in a flat line ("null", a number, a quoted text).
std::string value(const std::string& line, const std::string& key) {
    // The quotes and the colon are part of the search, so "duration" does not match "duration_us".
    // The colon must follow the key directly, and the first match in the line wins.
    const auto at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return "(absent)";
    // Skips the key, its two quotes and the colon: 5 + 3 = 8 characters for codec.
    const std::size_t from = at + key.size() + 3;
    std::size_t to = from;
    // A text ends at the next quote, escaped or not, so this suits only values without inner
    // quotes. The title below has some and is looked for with contains() instead.
    if (line[from] == '"') {
        to = line.find('"', from + 1) + 1;
    } else {
        while (to < line.size() && line[to] != ',' && line[to] != '}') ++to;
    }
    // The quotes stay in the result, which keeps the text "null" apart from a bare null.
    return line.substr(from, to - from);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

TEST(CliProbeDetails, EveryFormatAgreesWithFfprobe) {
    // A second input, one picture: 0.04 s at the color source's 25 frames per second is a single
    // frame. The attached_pic disposition marks it as a cover and not as a video track.
    const std::vector<std::string> cover = {"-f",
                                            "lavfi",
                                            "-i",
                                            "color=c=red:s=16x16:d=0.04",
                                            "-map",
                                            "0",
                                            "-map",
                                            "1",
                                            "-c:v",
                                            "png",
                                            "-disposition:v",
                                            "attached_pic"};
    struct Case {
        std::string name;
        std::vector<std::string> args;
        bool cover = false;
    };
    auto tone = [](const std::string& extra_codec, double s, int rate, int ch) {
        return test::tone_args(440, s, rate, ch, extra_codec);
    };
    std::vector<Case> cases = {
        {"details.mp3", tone("", 3, 44100, 2)},     {"details.wav", tone("", 2, 22050, 1)},
        {"details-24.flac", tone("", 2, 48000, 2)}, {"details.ogg", tone("", 2, 44100, 2)},
        {"details.opus", tone("", 2, 48000, 2)},    {"details.m4a", tone("", 2, 44100, 2)},
    };
    // A tagged MP3 and FLAC with a cover picture.
    for (const std::string ext : {"mp3", "flac"}) {
        // The tone has to come before the cover's arguments: it is then input 0 and the picture
        // input 1, as the two -map options expect.
        Case c{"details-cover." + ext, {"-f", "lavfi", "-i", "sine=f=440:d=2"}, true};
        c.args.insert(c.args.end(), cover.begin(), cover.end());
        // The title holds a two-byte UTF-8 letter and quotes, so it tests both the encoding and
        // the escaping in the JSON.
        for (const std::string tag : {"title=Caf\xC3\xA9 \"A\"", "artist=Band"}) {
            c.args.push_back("-metadata");
            c.args.push_back(tag);
        }
        cases.push_back(c);
    }
    // Index 2 is details-24.flac, so a case inserted ahead of it would shift this option onto
    // another file. With s32 samples FFmpeg's FLAC encoder writes 24 bits by default.
    cases[2].args.insert(cases[2].args.end(), {"-sample_fmt", "s32"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture(c.name, c.args);
        const auto want = ffprobe_values(path);
        const auto r = cli({"probe", path});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string& line = r.out;
        EXPECT_EQ(value(line, "accepted"), "true");
        EXPECT_EQ(value(line, "container"), quoted(want.at("format_name")));
        EXPECT_EQ(value(line, "codec"), quoted(want.at("codec_name")));
        // What ffprobe calls unknown, probe must give as a bare null; the channel layout follows
        // the same rule.
        EXPECT_EQ(value(line, "profile"),
                  want.at("profile") == "unknown" ? "null" : quoted(want.at("profile")));
        EXPECT_EQ(value(line, "sample_rate"), want.at("sample_rate"));
        EXPECT_EQ(value(line, "channels"), want.at("channels"));
        EXPECT_EQ(value(line, "channel_layout"), want.at("channel_layout") == "unknown"
                                                     ? "null"
                                                     : quoted(want.at("channel_layout")));
        EXPECT_EQ(value(line, "sample_format"), quoted(want.at("sample_fmt")));
        // Where ffprobe knows no raw depth, as with lossy codecs, bit_depth goes unchecked.
        if (want.at("bits_per_raw_sample") != "N/A" && want.at("bits_per_raw_sample") != "0") {
            EXPECT_EQ(value(line, "bit_depth"), want.at("bits_per_raw_sample"));
        }
        if (want.count("bit_rate") && want.at("bit_rate") != "N/A") {
            EXPECT_EQ(value(line, "bit_rate"), want.at("bit_rate"));
        }
        // Allows 60 ms, a little over two MP3 frames at 44100 Hz (1152 / 44100 s, about 26 ms
        // each). A null or absent duration makes stod throw, which also fails the test.
        EXPECT_NEAR(std::stod(value(line, "duration")), std::stod(want.at("duration")), 0.06);
        EXPECT_EQ(value(line, "cover"), c.cover ? "true" : "false");
        if (c.cover) {
            EXPECT_TRUE(contains(line, "\"title\":\"Caf\xC3\xA9 \\\"A\\\"\"")) << line;
            EXPECT_TRUE(contains(line, "\"artist\":\"Band\"")) << line;
        }
    }
}

TEST(CliProbeDetails, ARefusedFileSaysWhyInWords) {
    test::TempDir dir;
    test::write_file(dir.file("junk.mp3"), "no audio here, only some text\n");
    test::write_file(dir.file("empty.flac"), "");
    // The first path is never written, and the last is the directory itself.
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {dir.file("missing.mp3"), "no such file or directory"},
        {dir.file("junk.mp3"), "not an audio file FFmpeg can read"},
        // The FLAC reader, chosen by the name, finds no frame in it.
        {dir.file("empty.flac"), "not an audio file FFmpeg can read"},
        {dir.path().string(), "Opening the input failed"},
    };
    for (const auto& c : cases) {
        const auto r = cli({"probe", c.path});
        // A refused file gives exit code 2, yet its JSON line must still be on standard output.
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(value(r.out, "accepted"), "false") << r.out;
        EXPECT_TRUE(contains(value(r.out, "error"), c.why)) << r.out;
        // Today's fields stay.
        EXPECT_NE(value(r.out, "result"), "(absent)") << r.out;
        EXPECT_NE(value(r.out, "duration_us"), "(absent)") << r.out;
    }
}

TEST(CliProbeDetails, TextFormatAlignsTheSameFields) {
    const std::string path = fixture("details.wav", test::tone_args(440, 2, 22050, 1));
    const auto json = cli({"probe", path});
    const auto text = cli({"probe", "--format", "text", path});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    for (const std::string key : {"container", "codec", "sample_rate", "channels", "duration"}) {
        std::string v = value(json.out, key);
        // Text output shows strings bare: the five characters of "wav" with its quotes become the
        // three inside.
        if (v.front() == '"') v = v.substr(1, v.size() - 2);
        std::string row = key;
        // Names are padded to 16 columns and one space follows, so values begin in column 17,
        // counted from 0. The newline in front of the row ties the match to the start of a line.
        row.resize(16, ' ');
        EXPECT_TRUE(contains(text.out, "\n" + row + " " + v + "\n")) << text.out;
    }
    // The path row comes first and has no newline before it, so it is checked by position: 4
    // letters and 13 spaces.
    EXPECT_EQ(text.out.substr(0, 17), "path             ");
    // The last row's newline and then an empty line close the block.
    EXPECT_EQ(text.out.substr(text.out.size() - 2), "\n\n");
    // A bad option value gives exit code 1, unlike the 2 of a refused file.
    const auto wrong = cli({"probe", "--format", "xml", path});
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_TRUE(contains(wrong.err, "give json or text")) << wrong.err;
}
