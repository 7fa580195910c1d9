// Cover pictures that are no JPEG or PNG image (text, random bytes, a PNG
// cut short, a GIF, an empty picture), whatever type their tag declares, in
// an MP3's ID3v2 tag, a FLAC PICTURE block or an Ogg file's picture comment:
// every cut, merge and split goes on without them, in every output format,
// and says so naming the file. Each output is decoded: it holds its audio,
// and no picture. Real images (a PNG, a JPEG declared as a PNG) are kept as
// the images their bytes are.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/cli/cli_helpers.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"
#include "tests/support/picture_fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::fixture;
using test::Picture;
using test::PictureKind;

using tonvale::test::cli;
using tonvale::test::lines;

namespace {

constexpr double kInputSeconds = 2.0;

// Where the picture sits: an MP3's ID3v2 APIC frame, a FLAC PICTURE block,
// an Ogg (Opus) file's METADATA_BLOCK_PICTURE comment.
enum class Carrier { Mp3, Flac, Ogg };
const char* extension_of(Carrier c) {
    return c == Carrier::Mp3 ? "mp3" : c == Carrier::Flac ? "flac" : "opus";
}

// The carrier's audio without any picture: a 2 s tone.
std::string plain_input(Carrier c) {
    switch (c) {
        case Carrier::Mp3:
            return fixture("cover-plain-v1.mp3",
                           test::tone_args(440, kInputSeconds, 44100, 2, "", "-write_id3v2 0"));
        case Carrier::Flac:
            return fixture("cover-plain-v1.flac", test::tone_args(440, kInputSeconds, 44100, 2));
        case Carrier::Ogg:
            return fixture("cover-plain-v1.opus", test::tone_args(440, kInputSeconds, 48000, 2));
    }
    return {};
}

// The tone carrying `kind` as its cover, written into `folder`.
std::string input_with(PictureKind kind, Carrier c, const fs::path& folder) {
    const Picture picture = test::picture_of(kind);
    const std::string name =
        std::string("cover-") + test::picture_kind_name(kind) + "." + extension_of(c);
    if (c == Carrier::Ogg) {
        std::vector<std::string> args = test::tone_args(440, kInputSeconds, 48000, 2);
        args.insert(args.end(),
                    {"-metadata", "METADATA_BLOCK_PICTURE=" + test::picture_comment(picture)});
        return fixture("cover-v1-" + std::string(test::picture_kind_name(kind)) + ".opus", args);
    }
    const std::string audio = test::read_file(plain_input(c));
    const std::string path = (folder / name).string();
    test::write_file(path, c == Carrier::Mp3 ? test::mp3_with_pictures(audio, {picture})
                                             : test::flac_with_pictures(audio, {picture}));
    return path;
}

// The attached pictures of a file, as FFmpeg reads them back.
std::vector<std::string> pictures_in(const std::string& path) {
    std::vector<std::string> out;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return {"(unreadable)"};
    InputFormatPtr ctx(raw);
    avformat_find_stream_info(ctx.get(), nullptr);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            out.emplace_back(reinterpret_cast<const char*>(st->attached_pic.data),
                             static_cast<std::size_t>(st->attached_pic.size));
    }
    return out;
}

enum class Command { Cut, Merge, Split };
const char* command_name(Command c) {
    return c == Command::Cut ? "cut" : c == Command::Merge ? "merge" : "split";
}

// Runs `command` on `input` into `out` in `format` ("copy": the input's own
// packets). A merge joins the input with the carrier's plain tone; a split
// cuts every second.
test::CommandResult run(Command command, const std::string& input, Carrier c,
                        const std::string& format, const std::string& out) {
    const bool copy = format == "copy";
    switch (command) {
        case Command::Cut: {
            std::vector<std::string> args = {"cut",   input, "--start", "0.5",
                                             "--end", "2",   "--out",   out};
            if (!copy) args.insert(args.end(), {"--reencode", "--format", format});
            return cli(args);
        }
        case Command::Merge:
            return cli({"merge", input, plain_input(c), "--format", format, "--out", out});
        case Command::Split: {
            std::vector<std::string> args = {"split", input, "--every", "1", "--out", out};
            if (!copy) args.insert(args.end(), {"--reencode", "--format", format});
            return cli(args);
        }
    }
    return {};
}

// The seconds of audio each output of `command` holds (a copy keeps whole
// packets and an encoder adds its delay, hence the margin the caller gives).
double expected_seconds(Command command) {
    return command == Command::Cut ? 1.5 : command == Command::Merge ? 2 * kInputSeconds : 1.0;
}

// Checks the outputs `r` printed: each decodes to its audio, and holds the
// cover only when it was a whole image (then as the image's own bytes).
void expect_outputs(const test::CommandResult& r, Command command, const std::string& input,
                    PictureKind kind) {
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> outputs = lines(r.out);
    ASSERT_EQ(outputs.size(), command == Command::Split ? 2u : 1u) << r.out;
    for (const std::string& out : outputs) {
        SCOPED_TRACE(out);
        const test::DecodedAudio audio = test::decode_audio(out);
        ASSERT_TRUE(audio.ok);
        EXPECT_NEAR(static_cast<double>(audio.samples) / audio.sample_rate,
                    expected_seconds(command), 0.12);
        const std::vector<std::string> pictures = pictures_in(out);
        if (test::is_whole_image(kind) && !pictures.empty()) {
            EXPECT_EQ(pictures.size(), 1u);
            EXPECT_EQ(pictures[0], test::picture_of(kind).bytes);
        } else {
            EXPECT_TRUE(pictures.empty()) << "a picture of " << pictures[0].size() << " bytes";
        }
    }
    const std::string notice = input + ": its cover picture is not a JPEG or PNG image";
    const bool noticed = r.err.find(notice) != std::string::npos;
    if (test::is_whole_image(kind)) {
        EXPECT_FALSE(noticed) << r.err;
    } else if (kind != PictureKind::Empty) {
        // An empty picture may be no picture at all to the demuxer; then
        // there is nothing to leave out.
        EXPECT_TRUE(noticed) << r.err;
    }
}

constexpr PictureKind kJunk[] = {PictureKind::Text, PictureKind::RandomBytes,
                                 PictureKind::TruncatedPng, PictureKind::Gif, PictureKind::Empty};

// Re-encoding: every junk picture into every output format through each
// command. The carrier turns with the kind, so that each carrier meets
// several kinds.
struct ReencodeCase {
    PictureKind kind;
    std::string format;
    Command command;
    Carrier carrier() const { return static_cast<Carrier>(static_cast<int>(kind) % 3); }
};
std::vector<ReencodeCase> reencode_cases() {
    std::vector<ReencodeCase> cases;
    std::vector<PictureKind> kinds(std::begin(kJunk), std::end(kJunk));
    kinds.push_back(PictureKind::JpegDeclaredPng);
    for (const PictureKind kind : kinds)
        for (const char* format : {"mp3", "flac", "m4a", "opus"})
            for (const Command command : {Command::Cut, Command::Merge, Command::Split})
                cases.push_back({kind, format, command});
    return cases;
}
void PrintTo(const ReencodeCase& c, std::ostream* os) {
    *os << command_name(c.command) << " of a " << test::picture_kind_name(c.kind) << " cover in "
        << extension_of(c.carrier()) << " to " << c.format;
}

class CliJunkCoverReencoded : public testing::TestWithParam<ReencodeCase> {};

TEST_P(CliJunkCoverReencoded, TheJobGoesOnWithoutIt) {
    const ReencodeCase& c = GetParam();
    test::TempDir dir;
    const std::string input = input_with(c.kind, c.carrier(), dir.path());
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    const test::CommandResult r = run(c.command, input, c.carrier(), c.format, out.string());
    expect_outputs(r, c.command, input, c.kind);
}

INSTANTIATE_TEST_SUITE_P(KindFormatCommand, CliJunkCoverReencoded,
                         testing::ValuesIn(reencode_cases()),
                         [](const testing::TestParamInfo<ReencodeCase>& info) {
                             return std::string(test::picture_kind_name(info.param.kind)) + "_" +
                                    info.param.format + "_" + command_name(info.param.command);
                         });

// Copying the packets: every picture in every carrier, into the carrier's
// own format (a merge that copies cannot join Opus; those files are joined
// as MP3 instead).
struct CopyCase {
    PictureKind kind;
    Carrier carrier;
    Command command;
};
std::vector<CopyCase> copy_cases() {
    std::vector<CopyCase> cases;
    std::vector<PictureKind> kinds(std::begin(kJunk), std::end(kJunk));
    kinds.insert(kinds.end(), {PictureKind::Png, PictureKind::JpegDeclaredPng});
    for (const PictureKind kind : kinds)
        for (const Carrier carrier : {Carrier::Mp3, Carrier::Flac, Carrier::Ogg})
            for (const Command command : {Command::Cut, Command::Merge, Command::Split})
                cases.push_back({kind, carrier, command});
    return cases;
}
void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << command_name(c.command) << " of a " << test::picture_kind_name(c.kind) << " cover in "
        << extension_of(c.carrier);
}

class CliJunkCoverCopied : public testing::TestWithParam<CopyCase> {};

TEST_P(CliJunkCoverCopied, TheJobGoesOnWithoutIt) {
    const CopyCase& c = GetParam();
    test::TempDir dir;
    const std::string input = input_with(c.kind, c.carrier, dir.path());
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);
    const bool opus_join = c.carrier == Carrier::Ogg && c.command == Command::Merge;
    const test::CommandResult r =
        run(c.command, input, c.carrier, opus_join ? "mp3" : "copy", out.string());
    expect_outputs(r, c.command, input, c.kind);
    if (!opus_join) {
        for (const std::string& path : lines(r.out))
            EXPECT_EQ(fs::path(path).extension(), fs::path(input).extension());
    }
}

INSTANTIATE_TEST_SUITE_P(KindCarrierCommand, CliJunkCoverCopied, testing::ValuesIn(copy_cases()),
                         [](const testing::TestParamInfo<CopyCase>& info) {
                             return std::string(test::picture_kind_name(info.param.kind)) + "_" +
                                    extension_of(info.param.carrier) + "_" +
                                    command_name(info.param.command);
                         });

// -q keeps the notice to itself; the job is the same.
TEST(CliJunkCover, QuietSaysNothing) {
    test::TempDir dir;
    const std::string input = input_with(PictureKind::Text, Carrier::Mp3, dir.path());
    const auto r =
        cli({"cut", input, "--start", "0.5", "--end", "2", "--out", dir.path().string(), "-q"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines(r.out).size(), 1u);
}

}  // namespace
