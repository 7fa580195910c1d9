// tonvale-cli cut --remove / --keep: the output decodes to the input's kept
// stretches end to end (PCM and FLAC bit for bit; MP3 with each stretch's
// body in place and each seam within half a frame), and bad stretch lists are
// refused naming the stretch, with nothing written and the input untouched.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/cli/seam_check.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"
#include "tests/support/picture_fixtures.h"

using namespace tonvale;
using test::fixture;
using test::run_command;

namespace {

// Pink noise (never repeating itself, so every stretch has one place in the
// input), 6 s of stereo at 44100 Hz.
std::string noise(const std::string& ext, const std::vector<std::string>& codec) {
    std::vector<std::string> args = {"-f",  "lavfi", "-i", "anoisesrc=d=6:c=pink:r=44100:s=7",
                                     "-ac", "2"};
    args.insert(args.end(), codec.begin(), codec.end());
    return fixture("cli-ranges-noise." + ext, args);
}

struct Format {
    const char* ext;
    std::vector<std::string> codec;
    bool lossless;
};

const std::vector<Format>& formats() {
    static const std::vector<Format> list = {
        {"wav", {"-c:a", "pcm_s16le"}, true},
        {"flac", {"-c:a", "flac"}, true},
        {"mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, false},
    };
    return list;
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    // The input's stretches (seconds) each output holds, output by output.
    std::vector<std::vector<std::pair<double, double>>> outputs;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"remove one", {"--remove", "1-2"}, {{{0, 1}, {2, 6}}}},
        {"remove two, unordered",
         {"--remove", "4-4.5", "--remove", "1-2"},
         {{{0, 1}, {2, 4}, {4.5, 6}}}},
        {"keep two in reverse order", {"--keep", "3-4,0.5-1.5"}, {{{3, 4}, {0.5, 1.5}}}},
        {"keep separate", {"--keep", "0.5-1.5,3-4.25", "--separate"}, {{{0.5, 1.5}}, {{3, 4.25}}}},
    };
    return list;
}

std::int64_t at(double s, int rate) { return static_cast<std::int64_t>(s * rate + 0.5); }

}  // namespace

TEST(CliCutRanges, OutputsHoldTheKeptStretchesEndToEnd) {
    for (const Format& f : formats()) {
        const std::string in = noise(f.ext, f.codec);
        const std::string before = test::read_file(in);
        const auto input = test::decode_audio(in, true);
        ASSERT_TRUE(input.ok) << in;
        const int rate = input.sample_rate;
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(f.ext) + ": " + c.name);
            test::TempDir dir;
            const auto r = test::run_cut(in, c.args, dir.path().string());
            ASSERT_EQ(r.exit_code, 0) << r.err;
            // One path a line on stdout, in stretch order.
            std::vector<std::string> paths;
            for (std::size_t from = 0, nl; (nl = r.out.find('\n', from)) != std::string::npos;
                 from = nl + 1)
                paths.push_back(r.out.substr(from, nl - from));
            ASSERT_EQ(paths.size(), c.outputs.size()) << r.out;
            EXPECT_EQ(test::names_in(dir.path()).size(), c.outputs.size());
            for (std::size_t k = 0; k < paths.size(); ++k) {
                const auto out = test::decode_audio(paths[k], true);
                ASSERT_TRUE(out.ok) << paths[k];
                const auto& stretches = c.outputs[k];
                std::int64_t expected = 0;
                for (const auto& [s, e] : stretches) expected += at(e, rate) - at(s, rate);
                if (f.lossless) {
                    // Bit for bit: every sample the input's at the same place.
                    ASSERT_EQ(out.samples, expected);
                    std::size_t o = 0;
                    for (const auto& [s, e] : stretches)
                        for (std::int64_t i = at(s, rate); i < at(e, rate); ++i, ++o)
                            ASSERT_EQ(out.mono[o], input.mono[static_cast<std::size_t>(i)])
                                << "output sample " << o << ", input sample " << i;
                    continue;
                }
                // MP3: the first start and the last end are exact; an inner
                // seam's frames are made anew and it moves by at most half a
                // frame (the first side keeps a few samples more or fewer).
                const std::int64_t seams = static_cast<std::int64_t>(stretches.size()) - 1;
                EXPECT_LE(std::abs(out.samples - expected), seams * 1152 / 2);
                // Each stretch's body sits in the output, in order, decoding as
                // the input does there.
                std::int64_t placed = 0;  // where the stretch was found in the output
                for (std::size_t j = 0; j < stretches.size(); ++j) {
                    const auto [s, e] = stretches[j];
                    const std::int64_t first = at(s, rate);
                    const std::int64_t len = at(e, rate) - first;
                    // The body: 0.1 s in from both ends (clear of a seam's frames).
                    const std::int64_t body = at(0.1, rate);
                    std::int64_t found = -1;
                    for (std::int64_t off = std::max<std::int64_t>(placed - 1152 / 2, 0);
                         off <= placed + 1152 / 2 && found < 0; ++off) {
                        if (off + body + len - 2 * body > out.samples) break;
                        const double peak = test::peak_difference(
                            input.mono, out.mono, first - off, static_cast<std::size_t>(off + body),
                            static_cast<std::size_t>(off + len - body));
                        if (peak < 0.02) found = off;
                    }
                    ASSERT_GE(found, 0) << "stretch " << s << "-" << e
                                        << " not found after output sample " << placed;
                    if (j == 0) {
                        EXPECT_EQ(found, 0);
                    }
                    placed = found + len;
                }
                EXPECT_LE(out.samples - placed, 0) << "the last stretch ends the output";
            }
            EXPECT_EQ(test::read_file(in), before) << "the input was changed";
        }
    }
}

TEST(CliCutRanges, DryRunPrintsTheStretchesAndWritesNothing) {
    const std::string in = noise("flac", {"-c:a", "flac"});
    test::TempDir dir;
    const auto r = run_command({test::built_program("tonvale-cli"), "cut", in, "--remove",
                                "5-9,1-2,1.5-2.5", "--dry-run", "--out", dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"stretch\":1,\"start\":0.000,\"end\":1.000,\"length\":1.000}\n"
              "{\"stretch\":2,\"start\":2.500,\"end\":5.000,\"length\":2.500}\n"
              "{\"file\":\"" +
                  in + "\",\"stretches\":2,\"length\":3.500,\"input_length\":6.000}\n");
    EXPECT_NE(r.err.find("'5-9' ends past the end"), std::string::npos) << r.err;
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

TEST(CliCutRanges, BadStretchesAreRefusedNamingThemAndWriteNothing) {
    const std::string in = noise("flac", {"-c:a", "flac"});
    const std::string opus = fixture(
        "cli-ranges-noise.opus",
        {"-f", "lavfi", "-i", "anoisesrc=d=6:c=pink:r=48000:s=7", "-ac", "2", "-c:a", "libopus"});
    struct Refusal {
        std::string file;
        std::vector<std::string> args;
        std::vector<std::string> said;
    };
    const std::vector<Refusal> table = {
        {in, {"--remove", "2-2"}, {"'2-2'", "empty"}},
        {in, {"--remove", "3-1"}, {"'3-1'", "END comes before START"}},
        {in, {"--keep", "1-2,7-8"}, {"'7-8'", "past the end"}},
        {in, {"--remove", "0-6"}, {"removes the whole file"}},
        {in, {"--remove", "2-7,0-3"}, {"removes the whole file"}},
        {in, {"--keep", "1-3,2.5-4"}, {"'2.5-4' overlaps '1-3'"}},
        {in, {"--keep", "3-5,0-6"}, {"'0-6' overlaps '3-5'"}},
        {in, {"--remove", "1-2", "--keep", "3-4"}, {"either --remove or --keep"}},
        {in, {"--remove", "abc"}, {"'abc'", "START-END"}},
        {in, {"--remove", "1-2,"}, {"''", "START-END"}},
        {in, {"--remove", "1-x"}, {"'1-x'", "END", "not a time"}},
        {in, {"--remove", "1-2", "--separate"}, {"--separate goes with --keep"}},
        {in, {"--remove", "1-2", "--start", "1"}, {"--start and --end", "--remove"}},
        {in, {"--dry-run"}, {"--remove or --keep"}},
        {opus, {"--keep", "1-2,3-4"}, {opus, "opus", "--reencode"}},
    };
    for (const Refusal& t : table) {
        std::string line;
        for (const auto& a : t.args) line += a + " ";
        SCOPED_TRACE(line);
        const std::string before = test::read_file(t.file);
        test::TempDir dir;
        const auto r = test::run_cut(t.file, t.args, dir.path().string());
        EXPECT_NE(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        for (const auto& s : t.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
        EXPECT_TRUE(test::names_in(dir.path()).empty());
        EXPECT_EQ(test::read_file(t.file), before);
    }
}

// The attached pictures of a file and one of its tags, as FFmpeg reads them.
struct ReadBack {
    std::string title;
    std::vector<std::string> pictures;
};

ReadBack read_back(const std::string& path) {
    ReadBack out;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return out;
    InputFormatPtr ctx(raw);
    avformat_find_stream_info(ctx.get(), nullptr);
    if (const AVDictionaryEntry* t = av_dict_get(ctx->metadata, "title", nullptr, 0))
        out.title = t->value;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            out.pictures.emplace_back(reinterpret_cast<const char*>(st->attached_pic.data),
                                      static_cast<std::size_t>(st->attached_pic.size));
    }
    return out;
}

TEST(CliCutRanges, ReencodedStretchesAreJoinedInTheirOrderWithTheTags) {
    // A tagged FLAC with a cover: every output format gets the stretches,
    // each exact to the sample, in the order given, and the file's title and
    // cover (WAV has no place for a cover).
    const std::string in = fixture("cli-ranges-tagged.flac",
                                   {"-f", "lavfi", "-i", "anoisesrc=d=6:c=pink:r=44100:s=7", "-ac",
                                    "2", "-c:a", "flac", "-metadata", "title=Stretches"});
    const auto input = test::decode_audio(in, true);
    ASSERT_TRUE(input.ok);
    const test::Picture cover = test::picture_of(test::PictureKind::Png);
    test::TempDir src;
    const std::string covered = src.file("tagged.flac");
    test::write_file(covered, test::flac_with_pictures(test::read_file(in), {cover}));
    const std::string before = test::read_file(covered);
    struct Out {
        const char* format;
        bool lossless;
        bool cover;
    };
    const std::vector<std::pair<double, double>> stretches = {{3, 4.25}, {0.5, 1.5}, {5.5, 6}};
    for (const Out o : {Out{"wav", true, false}, Out{"flac", true, true}, Out{"mp3", false, true},
                        Out{"m4a", false, true}}) {
        SCOPED_TRACE(o.format);
        test::TempDir dir;
        const auto r = run_command({test::built_program("tonvale-cli"), "cut", covered, "--keep",
                                    "3-4.25,0.5-1.5,5.5-6", "--reencode", "--format", o.format,
                                    "--out", dir.path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string path = dir.file(std::string("tagged.") + o.format);
        EXPECT_EQ(test::names_in(dir.path()),
                  std::vector<std::string>{std::string("tagged.") + o.format})
            << "one output and no working files";
        EXPECT_EQ(r.out, path + "\n");
        const auto out = test::decode_audio(path, true);
        ASSERT_TRUE(out.ok);
        std::vector<float> expected;
        for (const auto& [s, e] : stretches)
            expected.insert(expected.end(), input.mono.begin() + at(s, 44100),
                            input.mono.begin() + at(e, 44100));
        // FFmpeg decodes an m4a's last AAC packet whole.
        EXPECT_GE(out.samples, static_cast<std::int64_t>(expected.size()));
        EXPECT_LE(out.samples,
                  static_cast<std::int64_t>(expected.size()) + (o.format[1] == '4' ? 1023 : 0));
        if (o.lossless) {
            EXPECT_EQ(test::peak_difference(expected, out.mono, 0, 0, expected.size()), 0.0);
        } else {
            // Each stretch's body, clear of the seams' 50 ms, at its place.
            std::size_t from = 0;
            for (const auto& [s, e] : stretches) {
                const auto len = static_cast<std::size_t>(at(e, 44100) - at(s, 44100));
                const auto place =
                    test::locate_clip(expected, out.mono, 0, 2 * 1152, from + 2205, len - 4410);
                EXPECT_EQ(place.offset, 0) << "stretch from " << s << " s";
                from += len;
            }
        }
        const ReadBack tags = read_back(path);
        EXPECT_EQ(tags.title, "Stretches");
        if (o.cover) {
            ASSERT_EQ(tags.pictures.size(), 1u);
            EXPECT_EQ(tags.pictures[0], cover.bytes);
        }
        EXPECT_EQ(test::read_file(covered), before) << "the input was changed";
    }
}

// Lossy inputs whose packets a join cannot meet exactly: re-encoded, the
// stretches are exact (the decoded output as long as the kept stretches, each
// window of them at its place); copied, Opus and Vorbis are refused with a
// pointer to --reencode, and an m4a's notice states, seam by seam, how many
// samples the seam made anew moved by, which the decoded output's length shows.
struct LossyInput {
    const char* ext;
    int rate;
    std::vector<std::string> codec;
};

const std::vector<LossyInput>& lossy_inputs() {
    static const std::vector<LossyInput> list = {
        {"m4a", 44100, {"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0"}},
        {"opus", 48000, {"-c:a", "libopus", "-b:a", "128k"}},
        {"ogg", 44100, {"-c:a", "libvorbis", "-q:a", "5"}},
    };
    return list;
}

std::string lossy_noise(const LossyInput& l) {
    return fixture(std::string("cli-ranges-lossy.") + l.ext, [&] {
        std::vector<std::string> args = {
            "-f",  "lavfi", "-i", "anoisesrc=d=6:c=pink:r=" + std::to_string(l.rate) + ":s=9",
            "-ac", "2"};
        args.insert(args.end(), l.codec.begin(), l.codec.end());
        return args;
    }());
}

TEST(CliCutRanges, ReencodedLossyStretchesAreExact) {
    for (const LossyInput& l : lossy_inputs()) {
        SCOPED_TRACE(l.ext);
        const std::string in = lossy_noise(l);
        const auto input = test::decode_audio(in, true);
        ASSERT_TRUE(input.ok);
        test::TempDir dir;
        const auto r = run_command({test::built_program("tonvale-cli"), "cut", in, "--remove",
                                    "1-2,4-4.5", "--reencode", "--format", "wav", "--sample-rate",
                                    std::to_string(l.rate), "--out", dir.path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto out = test::decode_audio(dir.file("cli-ranges-lossy.wav"), true);
        ASSERT_TRUE(out.ok);
        const std::vector<std::pair<std::int64_t, std::int64_t>> kept = {
            {0, at(1, l.rate)}, {at(2, l.rate), at(4, l.rate)}, {at(4.5, l.rate), input.samples}};
        std::vector<float> expected;
        for (const auto& [s, e] : kept)
            expected.insert(expected.end(), input.mono.begin() + s, input.mono.begin() + e);
        EXPECT_EQ(out.samples, static_cast<std::int64_t>(expected.size()));
        const auto edge = static_cast<std::size_t>(l.rate / 20);
        std::size_t from = 0;
        for (const auto& [s, e] : kept) {
            const auto len = static_cast<std::size_t>(e - s);
            for (const std::size_t w : {from, from + len / 2, from + len - edge}) {
                const auto place = test::locate_clip(expected, out.mono, 0, 2048, w, edge);
                EXPECT_EQ(place.offset, 0) << "the 50 ms at output sample " << w;
            }
            from += len;
        }
    }
}

TEST(CliCutRanges, CopiedLossyStretchesAreRefusedOrTheirSeamsSaid) {
    for (const LossyInput& l : lossy_inputs()) {
        SCOPED_TRACE(l.ext);
        const std::string in = lossy_noise(l);
        test::TempDir dir;
        const auto r = run_command({test::built_program("tonvale-cli"), "cut", in, "--remove",
                                    "1-2,4-4.5", "--out", dir.path().string()});
        if (std::string(l.ext) != "m4a") {
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_NE(r.err.find("--reencode"), std::string::npos) << r.err;
            EXPECT_TRUE(test::names_in(dir.path()).empty());
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // "... is made anew in 2 AAC packets (46 ms), every other packet
        // copied; it keeps 2 ms of the audio left out (68 samples after ...)"
        // or "it leaves out 11 ms of the stretch before it (478 samples
        // before ...)", one per seam.
        std::int64_t said = 0;
        int seams = 0;
        std::size_t from = 0;
        for (std::size_t nl; (nl = r.err.find('\n', from)) != std::string::npos; from = nl + 1) {
            const std::string line = r.err.substr(from, nl - from);
            if (line.find("is made anew in") == std::string::npos) continue;
            ++seams;
            if (line.find("it is exact") != std::string::npos) continue;
            const std::int64_t samples = std::stoll(line.substr(line.rfind('(') + 1));
            said += line.find("it leaves out") != std::string::npos ? -samples : samples;
        }
        EXPECT_EQ(seams, 2) << r.err;
        const auto input = test::decode_audio(in, true);
        const auto out = test::decode_audio(dir.file("cli-ranges-lossy.m4a"), true);
        ASSERT_TRUE(input.ok && out.ok);
        // The last stretch runs to the end as the input does, so all the
        // output has beyond the kept stretches, or lacks, is what the seams
        // moved by.
        const std::int64_t kept =
            input.samples - (at(2, 44100) - at(1, 44100)) - (at(4.5, 44100) - at(4, 44100));
        EXPECT_EQ(out.samples - kept, said) << r.err;
    }
}

// A folder that fills up half-way: 5 s of silence, then 5 s of full-scale
// noise, so that the free-space estimate (the kept share of the input's
// length) lets the job start and the noise's bytes then fill the folder.
// The job fails naming the file and the cause, nothing stays in the folder
// under any name, and the input is as it was.
TEST(CliCutRanges, AFolderThatFillsUpKeepsNoPartialOutput) {
    const std::string flac =
        fixture("cli-ranges-quiet-then-noise.flac",
                {"-f", "lavfi", "-i",
                 "aevalsrc=if(gt(t\\,5)\\,random(0)*2-1\\,0)|if(gt(t\\,5)\\,random(1)*2-1\\,0)"
                 ":s=44100:d=10"});
    const auto size = std::filesystem::file_size(flac);
    ASSERT_GT(size, 500'000u);
    const std::string before = test::read_file(flac);
    const std::vector<std::vector<std::string>> table = {
        {"--remove", "0-4,4.5-4.8"},
        {"--keep", "5.5-10,1-2"},
    };
    for (const auto& args : table) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        test::TempDir dir;
        const auto small = dir.path() / "small";
        test::MountedFolder mount(small, "size=" + std::to_string(size * 8 / 10 / 1024) + "k");
        if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        const auto r = test::run_cut(flac, args, small.string());
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("cli-ranges-quiet-then-noise.flac"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no space left on device"), std::string::npos) << r.err;
        EXPECT_TRUE(test::names_in(small).empty());
        EXPECT_EQ(test::read_file(flac), before) << "the input was changed";
    }
}
