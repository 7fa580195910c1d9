// The merge without re-encoding (engine/join/copy_join.h, engine/join/join_compat.h):
// lossless joins decode to exactly the inputs' samples, copied MP3 frames stay
// unchanged and in order, headers state the whole, and inputs that cannot be
// joined are refused with their row, leaving nothing behind.

#include "engine/join/copy_join.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/bitstream/flac_frame_walk.h"
#include "engine/bitstream/mp3_info_frame.h"
#include "engine/job/conversion_job.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/failure_cause.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

extern "C" {
#include <libavutil/crc.h>
#include <libavutil/error.h>
}

namespace tonvale {
namespace {

using test::fixture;
using test::run_command;
using test::TempDir;
using test::tone_args;

struct Row {
    std::string path;
    double start_s = 0;
    double end_s = 0;  // 0: the end of the file
};

std::unique_ptr<ConversionJob> join_job(const std::vector<Row>& rows, const std::string& out) {
    auto job = std::make_unique<ConversionJob>();
    job->reset_inputs(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        job->input_paths[i] = rows[i].path;
        job->clip_start[i] = rows[i].start_s;
        job->clip_end[i] = rows[i].end_s;
    }
    job->output_paths[0] = out;
    job->merge_mode = 1;
    job->reencode = 1;
    job->join_without_reencoding = true;
    return job;
}

// The decoded samples of `path` as the FFmpeg command line gives them.
std::string decoded(const std::string& path, const std::string& format = "s16le") {
    const auto r =
        run_command({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", format, "-"});
    EXPECT_EQ(r.exit_code, 0) << path << ": " << r.err;
    return r.out;
}

// What `ffmpeg -v error` says while decoding the whole file (nothing when clean).
std::string decode_errors(const std::string& path) {
    const auto r =
        run_command({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "null", "-"});
    return r.exit_code == 0 ? r.err : "exit " + std::to_string(r.exit_code) + ": " + r.err;
}

double header_duration(const std::string& path) {
    const auto info = test::ffprobe(path);
    const auto it = info.find("duration");
    return it == info.end() ? -1.0 : std::stod(it->second);
}

// Size and checksum of every audio packet, copied as they are.
std::vector<std::string> packet_sums(const std::string& path) {
    const auto r = run_command({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a",
                                "-c", "copy", "-f", "framemd5", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> sums;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        // "stream, dts, pts, duration, size, md5[, side data]": keep size and md5.
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (fields.size() >= 6) sums.push_back(fields[4] + "," + fields[5]);
    }
    return sums;
}

std::string tone(const std::string& name, double freq, double seconds, int rate, int channels,
                 const std::string& codec, const std::string& extra = "") {
    return fixture(name, tone_args(freq, seconds, rate, channels, codec, extra));
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// FLAC and WAV: the joined file decodes to exactly the inputs' samples, one
// after the other, and its header states their sum.
TEST(CopyJoin, LosslessJoinsDecodeToTheConcatenation) {
    struct Case {
        const char* ext;
        const char* codec;
        const char* extra;
        const char* pcm;
    };
    // Small FLAC blocks put row 1's frame numbers past 127, so row 2's
    // numbers need longer codes than their own.
    const Case cases[] = {
        {"flac", "flac", "-frame_size 256", "s16le"},
        {"flac", "flac", "-sample_fmt s32 -bits_per_raw_sample 24", "s32le"},
        {"wav", "pcm_s16le", "", "s16le"},
        {"wav", "pcm_f32le", "", "f32le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.extra);
        const std::string tag = std::string(c.codec) + std::to_string(std::string(c.extra).size());
        const std::vector<Row> rows = {
            {tone("join-a-" + tag + "." + c.ext, 440, 1.7, 44100, 2, c.codec, c.extra)},
            {tone("join-b-" + tag + "." + c.ext, 660, 0.45, 44100, 2, c.codec, c.extra)},
            {tone("join-c-" + tag + "." + c.ext, 880, 1.1, 44100, 2, c.codec, c.extra)},
        };
        TempDir dir;
        auto job = join_job(rows, dir.file(std::string("joined.") + c.ext));
        ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
        EXPECT_EQ(test::names_in(dir.path()),
                  std::vector<std::string>{std::string("joined.") + c.ext});
        const std::string out = job->output_paths[0];
        std::string expected;
        for (const Row& r : rows) expected += decoded(r.path, c.pcm);
        const std::string got = decoded(out, c.pcm);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "the joined samples differ from the inputs'";
        EXPECT_EQ(decode_errors(out), "");
        EXPECT_NEAR(header_duration(out), 1.7 + 0.45 + 1.1, 0.001);
        EXPECT_EQ(job->read_status(2), kStatusDone);
        EXPECT_EQ(job->read_current_input(), 3);
    }
}

// MP3, CBR and VBR mixed: every input frame in the output, unchanged and in
// order; the Xing/Info frame counts the whole.
TEST(CopyJoin, Mp3FramesAreCopiedUnchanged) {
    const std::vector<Row> rows = {
        {tone("join-cbr.mp3", 440, 1.5, 44100, 2, "libmp3lame", "-b:a 128k")},
        {tone("join-vbr.mp3", 550, 2.0, 44100, 2, "libmp3lame", "-q:a 4")},
        {tone("join-cbr2.mp3", 660, 0.8, 44100, 2, "libmp3lame", "-b:a 192k")},
    };
    TempDir dir;
    auto job = join_job(rows, dir.file("joined.mp3"));
    // Rows end at their length, as a launch fills them: the padding frames
    // after it are kept all the same.
    for (std::size_t i = 0; i < rows.size(); ++i) job->clip_end[i] = header_duration(rows[i].path);
    ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
    const std::string out = job->output_paths[0];
    std::vector<std::string> expected;
    for (const Row& r : rows) {
        const auto sums = packet_sums(r.path);
        expected.insert(expected.end(), sums.begin(), sums.end());
    }
    EXPECT_EQ(packet_sums(out), expected);
    EXPECT_EQ(decode_errors(out), "");
    // The header's duration comes from the Xing frame count; each inner
    // border keeps its encoder delay and padding (under 2 frames).
    double sum = 0;
    for (const Row& r : rows) sum += header_duration(r.path);
    const double frame_s = 1152.0 / 44100;
    EXPECT_NEAR(header_duration(out), sum + 2 * frame_s, 2 * frame_s);
    EXPECT_NE(test::read_file(out).find("Xing"), std::string::npos) << "no Xing frame (VBR)";
}

// The bytes after an ID3v2 tag at the start of `bytes`, if there is one.
std::string after_id3v2(const std::string& bytes) {
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return bytes;
    std::size_t size = 0;
    for (int i = 6; i < 10; ++i) size = size << 7 | (static_cast<unsigned char>(bytes[i]) & 0x7F);
    return bytes.substr(std::min(bytes.size(), 10 + size));
}

// Samples per frame of an MP3 file: MPEG-1 1152, MPEG-2 and 2.5 576.
int rows_samples_per_frame(const std::string& path) {
    const auto info = test::ffprobe(path);
    const auto it = info.find("sample_rate");
    return it != info.end() && std::stoi(it->second) >= 32000 ? 1152 : 576;
}

// An APEv2 tag (header, no items, footer) and an ID3v1 tag, as a file may
// end with.
std::string end_tags() {
    auto le32 = [](std::uint32_t v) {
        std::string b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        return b;
    };
    auto ape = [&](std::uint32_t flags) {
        return "APETAGEX" + le32(2000) + le32(32) + le32(0) + le32(flags) + std::string(8, '\0');
    };
    return ape(0xA0000000u) + ape(0x80000000u) + "TAG" + std::string(125, '\0');
}

// The join's Info frame names the encoder its input's Info frame names, and
// FFmpeg's muxer does so only where its demuxer passed the name on: the
// name, and the checksum of the tag that covers it, are compared apart.
// Returns `mp3` with both blanked; with `check`, first checks that the
// checksum is LAME's: of every byte of the frame before it. (FFmpeg's differs
// from it outside MPEG-1 stereo, where the field is not at byte 190.)
std::string without_encoder_name(std::string mp3, bool check) {
    const std::size_t tag = std::min(mp3.find("Info"), mp3.find("Xing"));
    if (tag == std::string::npos || mp3.size() < tag + 156) {
        ADD_FAILURE() << "no Info frame";
        return mp3;
    }
    const std::size_t name = tag + 120;  // after the counts, seek table and quality
    const std::size_t tag_crc = tag + 154;
    if (check) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(mp3.data());
        const auto crc = static_cast<std::uint16_t>(
            av_crc(av_crc_get_table(AV_CRC_16_ANSI_LE), 0, bytes, tag_crc));
        EXPECT_EQ(static_cast<std::uint8_t>(mp3[tag_crc]), crc >> 8);
        EXPECT_EQ(static_cast<std::uint8_t>(mp3[tag_crc + 1]), crc & 0xFF);
    }
    mp3.replace(name, 9, 9, '-');
    mp3.replace(tag_crc, 2, 2, '-');
    return mp3;
}

// MP3 rows used whole are copied frame for frame, straight from the files,
// behind an Info frame of their own: the result is, after the tags, what
// FFmpeg's concat demuxer and MP3 muxer write (frame and byte counts, seek
// table, encoder delay and padding, the music's checksum), for constant and
// variable bit rates, MPEG-1 and MPEG-2, and inputs that end with tags.
TEST(CopyJoin, Mp3RowsAreJoinedAsFfmpegJoinsThem) {
    struct Case {
        const char* name;
        Row a;
        std::string b;
    };
    TempDir work;
    const std::string vbr = tone("join-v2.mp3", 700, 1.7, 44100, 2, "libmp3lame", "-q:a 2");
    const std::string tagged = work.file("tagged-end.mp3");
    write_bytes(tagged, test::read_file(vbr) + end_tags());
    const std::vector<Case> cases = {
        {"cbr",
         {tone("join-c1.mp3", 300, 3.3, 44100, 2, "libmp3lame", "-b:a 192k")},
         tone("join-c2.mp3", 500, 2.1, 44100, 2, "libmp3lame", "-b:a 192k")},
        {"vbr, end tags",
         {tone("join-v1.mp3", 300, 2.3, 44100, 2, "libmp3lame", "-q:a 4")},
         tagged},
        {"mpeg-2 mono",
         {tone("join-m1.mp3", 300, 1.3, 22050, 1, "libmp3lame", "-b:a 32k")},
         tone("join-m2.mp3", 400, 1.1, 22050, 1, "libmp3lame", "-b:a 48k")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = work.file("list.txt");
        write_bytes(list, "file '" + c.a.path + "'\nfile '" + c.b + "'\n");
        const std::string reference = work.file("reference.mp3");
        const auto r = run_command({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "concat",
                                    "-safe", "0", "-i", list, "-c", "copy", "-fflags", "+bitexact",
                                    "-id3v2_version", "0", reference});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        TempDir dir;
        auto job = join_job({c.a, {c.b}}, dir.file("joined.mp3"));
        ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
        // A frame wholly of the first row's padding (or the second's delay)
        // is left out at the border, where FFmpeg keeps it: LAME's MPEG-2
        // padding holds one.
        const std::string first = after_id3v2(test::read_file(c.a.path));
        const std::string second = after_id3v2(test::read_file(c.b));
        const auto a_gapless =
            read_mp3_gapless(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
        const auto b_gapless =
            read_mp3_gapless(reinterpret_cast<const std::uint8_t*>(second.data()), second.size());
        ASSERT_TRUE(a_gapless && b_gapless);
        const int samples = rows_samples_per_frame(c.a.path);
        const int padding_frames = std::max(a_gapless->padding - 529, 0) / samples;
        const int delay_frames = (b_gapless->delay + 529) / samples;
        if (padding_frames == 0 && delay_frames == 0) {
            const std::string ours =
                without_encoder_name(after_id3v2(test::read_file(job->output_paths[0])), true);
            const std::string theirs = without_encoder_name(test::read_file(reference), false);
            EXPECT_TRUE(ours == theirs) << ours.size() << " bytes, FFmpeg's " << theirs.size();
            continue;
        }
        auto theirs = packet_sums(reference);
        const auto border = static_cast<std::ptrdiff_t>(packet_sums(c.a.path).size());
        theirs.erase(theirs.begin() + border, theirs.begin() + border + delay_frames);
        theirs.erase(theirs.begin() + border - padding_frames, theirs.begin() + border);
        EXPECT_EQ(packet_sums(job->output_paths[0]), theirs);
    }
}

// Rows whose frames are not an unbroken run to the end of the file (junk
// between frames, a last frame cut short) go through FFmpeg's demuxer as
// before: every frame it finds is kept, and nothing else.
TEST(CopyJoin, Mp3RowsWithJunkOrACutFrameKeepWhatTheDemuxerFinds) {
    TempDir work;
    const std::string a = tone("join-j1.mp3", 440, 1.5, 44100, 2, "libmp3lame", "-b:a 128k");
    const std::string bytes = test::read_file(a);
    const std::string junk = work.file("junk.mp3");
    write_bytes(junk, bytes + std::string(700, '\x11') + after_id3v2(bytes).substr(2000));
    const std::string cut = work.file("cut.mp3");
    write_bytes(cut, bytes.substr(0, bytes.size() - 200));
    for (const std::string& row : {junk, cut}) {
        SCOPED_TRACE(row);
        TempDir dir;
        auto job = join_job({{a}, {row}}, dir.file("joined.mp3"));
        ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[1]);
        std::vector<std::string> expected = packet_sums(a);
        const auto sums = packet_sums(row);
        expected.insert(expected.end(), sums.begin(), sums.end());
        EXPECT_EQ(packet_sums(job->output_paths[0]), expected);
    }
}

// A disk that fills up while the frames are copied straight from the files
// ends the join as a failed write, leaving nothing.
TEST(CopyJoin, FullDiskLeavesNothing) {
    TempDir work;
    const std::filesystem::path small = work.path() / "small";
    test::MountedFolder mount(small, "size=256k");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    for (const std::string& in :
         {tone("join-big.mp3", 440, 12.0, 44100, 2, "libmp3lame", "-b:a 192k"),
          tone("join-big-30s.flac", 440, 30.0, 44100, 2, "flac")}) {
        SCOPED_TRACE(in);
        const std::string ext = std::filesystem::path(in).extension().string();
        auto job = join_job({{in}, {in}}, (small / ("joined" + ext)).string());
        EXPECT_EQ(run_conversion(*job), kConversionFailed);
        const int row = job->read_current_input();
        ASSERT_GE(row, 0);
        EXPECT_EQ(job->failure[static_cast<std::size_t>(row)].error, AVERROR(ENOSPC))
            << failure_sentence(job->failure[static_cast<std::size_t>(row)]);
        EXPECT_TRUE(test::names_in(small).empty());
    }
}

TEST(CopyJoin, AacJoinsIntoM4a) {
    const std::vector<Row> rows = {
        {tone("join-a.m4a", 440, 1.2, 48000, 2, "aac", "-b:a 96k")},
        {tone("join-b.m4a", 660, 0.9, 48000, 2, "aac", "-b:a 128k")},
    };
    TempDir dir;
    auto job = join_job(rows, dir.file("joined.mp3"));  // the extension follows the inputs
    ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
    EXPECT_EQ(job->output_paths[0], dir.file("joined.m4a"));
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"joined.m4a"});
    const std::string out = job->output_paths[0];
    EXPECT_EQ(decode_errors(out), "");
    EXPECT_EQ(test::ffprobe(out)["codec_name"], "aac");
    // Row 2's priming samples stay in as audio (one AAC frame).
    EXPECT_NEAR(header_duration(out), 1.2 + 0.9 + 1024.0 / 48000, 0.03);
    std::vector<std::string> expected;
    for (const Row& r : rows) {
        const auto sums = packet_sums(r.path);
        expected.insert(expected.end(), sums.begin(), sums.end());
    }
    EXPECT_EQ(packet_sums(out), expected);
}

// Per-row start and end: PCM and FLAC to the sample; MP3 from the first
// row's start to the sample, in whole frames at the borders between rows, to
// the last row's end to the sample.
TEST(CopyJoin, RowStartAndEndAreHonoured) {
    const std::string a = tone("join-cut-a.wav", 440, 3.0, 8000, 1, "pcm_s16le");
    const std::string b = tone("join-cut-b.wav", 660, 2.0, 8000, 1, "pcm_s16le");
    TempDir dir;
    auto job = join_job({{a, 0.5, 1.25}, {b, 0, 0}, {a, 2.0, 0}}, dir.file("joined.wav"));
    ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
    const std::string pa = decoded(a);
    const std::string expected = pa.substr(2 * 4000, 2 * 6000) + decoded(b) + pa.substr(2 * 16000);
    EXPECT_TRUE(decoded(job->output_paths[0]) == expected);

    const std::string f = tone("join-cut.flac", 440, 3.0, 44100, 2, "flac");
    TempDir dir2;
    auto flac = join_job({{f, 1.0, 2.0}, {f, 0, 0.5}}, dir2.file("joined.flac"));
    ASSERT_EQ(run_conversion(*flac), 0) << failure_sentence(flac->failure[0]);
    EXPECT_NEAR(header_duration(flac->output_paths[0]), 1.5, 1e-6);
    EXPECT_EQ(decode_errors(flac->output_paths[0]), "");
    const std::string pf = decoded(f);
    EXPECT_TRUE(decoded(flac->output_paths[0]) ==
                pf.substr(4 * 44100, 4 * 44100) + pf.substr(0, 4 * 22050));

    // MP3: the frames the first row's start needs before it up to the one
    // holding its end, unchanged, then the whole second row.
    const std::string m = tone("join-cut.mp3", 440, 3.0, 44100, 2, "libmp3lame");
    TempDir dir3;
    auto mp3 = join_job({{m, 1.0, 2.0}, {m, 0, 0}}, dir3.file("joined.mp3"));
    ASSERT_EQ(run_conversion(*mp3), 0) << failure_sentence(mp3->failure[0]);
    const auto input = packet_sums(m);
    const auto output = packet_sums(mp3->output_paths[0]);
    ASSERT_GT(output.size(), input.size());
    const std::size_t clip = output.size() - input.size();
    const double frames_per_s = 44100.0 / 1152;
    // A second of frames, and the few before the start its first frame leans on.
    EXPECT_NEAR(static_cast<double>(clip), frames_per_s + 3.0, 4.0);
    EXPECT_TRUE(std::equal(output.begin() + static_cast<std::ptrdiff_t>(clip), output.end(),
                           input.begin()));
    const auto from = std::search(input.begin(), input.end(), output.begin(),
                                  output.begin() + static_cast<std::ptrdiff_t>(clip));
    ASSERT_NE(from, input.end()) << "the clip's frames are not a run of the input's";
    EXPECT_NEAR(static_cast<double>(from - input.begin()), frames_per_s, 6.0);
    EXPECT_EQ(decode_errors(mp3->output_paths[0]), "");
    // Decoded: the join starts at the first row's start and ends with the
    // second row's end, sample for sample; the second row decodes as alone
    // from its second frame on.
    const auto in_audio = test::decode_audio(m, true);
    const auto joined = test::decode_audio(mp3->output_paths[0], true);
    ASSERT_TRUE(in_audio.ok && joined.ok);
    EXPECT_TRUE(std::equal(in_audio.mono.begin() + 44100, in_audio.mono.begin() + 88200,
                           joined.mono.begin()));
    ASSERT_GT(joined.mono.size(), in_audio.mono.size());
    EXPECT_TRUE(
        std::equal(in_audio.mono.begin() + 1152, in_audio.mono.end(),
                   joined.mono.end() - static_cast<std::ptrdiff_t>(in_audio.mono.size()) + 1152));
}

// Seeded pink noise as FLAC: no two frames alike, so a frame out of place
// shows in the samples.
std::string noise_flac(const std::string& name, double seconds, int rate) {
    std::ostringstream src;
    src << "anoisesrc=c=pink:seed=7:a=0.3:r=" << rate << ":duration=" << seconds;
    return fixture(
        name, {"-f", "lavfi", "-i", src.str(), "-ac", "2", "-c:a", "flac", "-sample_fmt", "s16"});
}

// The samples [start_s, end_s) of decoded 16-bit stereo audio (end_s 0: to
// its end), counted as a row counts them: its first sample and its length
// each rounded to the nearest sample.
std::string samples(const std::string& pcm, int rate, double start_s, double end_s) {
    const auto count = [rate](double s) {
        return static_cast<std::size_t>(std::llround(s * rate)) * 4;
    };
    const std::size_t from = count(start_s);
    return end_s > 0 ? pcm.substr(from, count(end_s - start_s)) : pcm.substr(from);
}

// FLAC rows cut at either end: the frames inside are copied straight from the
// file and only the frames across the edges are made anew, wherever the edges
// fall (just before a frame's start, on frame borders, one whole frame
// inside), and a file's end tags stay out of its last frame. The join decodes
// to exactly the rows' samples.
TEST(CopyJoin, FlacRowsCutAtEitherEndDecodeToTheirSamples) {
    TempDir work;
    const std::string f = noise_flac("join-rows44.flac", 4.0, 44100);
    const std::string g = noise_flac("join-rows48.flac", 3.0, 48000);
    const std::string tagged = work.file("tagged.flac");
    write_bytes(tagged, test::read_file(f) + "TAG" + std::string(125, 'x'));
    struct Case {
        const char* what;
        int rate;
        std::vector<Row> rows;
    };
    // At 44.1 kHz frames hold 4608 samples: 1.567 s lies 15 samples before
    // the 15th frame's start, 2.403 s 12 before the 23rd's; at 48 kHz frames
    // start every 96 ms.
    const Case cases[] = {
        {"end tags after the last frame", 44100, {{tagged, 1.0, 0}, {f, 0.25, 0.75}}},
        {"first pieces shorter than a block", 44100, {{f, 1.567, 2.403}, {f, 0.5, 1.567}}},
        {"one whole frame inside", 44100, {{f, 0.2, 0.4}, {f, 3.9, 0}}},
        {"edges on frame borders", 48000, {{g, 0.96, 1.92}, {g, 0.096, 0.192}, {g, 2.4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto job = join_job(c.rows, dir.file("joined.flac"));
        ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
        std::string expected;
        double seconds = 0;
        for (const Row& r : c.rows) {
            const std::string pcm = decoded(r.path);
            expected += samples(pcm, c.rate, r.start_s, r.end_s);
            seconds +=
                (r.end_s > 0 ? r.end_s : static_cast<double>(pcm.size() / 4) / c.rate) - r.start_s;
        }
        EXPECT_EQ(decode_errors(job->output_paths[0]), "");
        EXPECT_NEAR(header_duration(job->output_paths[0]), seconds, 1e-4);
        const std::string joined = decoded(job->output_paths[0]);
        EXPECT_EQ(joined.size(), expected.size());
        EXPECT_TRUE(joined == expected);
    }
}

// A FLAC row whose file changes format after its own frames: refused when
// the row reaches the change, joined when it ends before the frame that
// meets it. A damaged frame inside a row goes to FFmpeg's demuxer, and the
// frames after it are copied on, none twice and none left out at the end.
TEST(CopyJoin, FlacRowsMeetAFormatChangeOrADamagedFrame) {
    TempDir work;
    const std::string f44 = noise_flac("join-meet44.flac", 2.0, 44100);
    const std::string f48 = test::read_file(noise_flac("join-meet48.flac", 1.0, 48000));
    const auto audio =
        flac_audio_offset(reinterpret_cast<const std::uint8_t*>(f48.data()), f48.size());
    ASSERT_TRUE(audio);
    const std::string changing = work.file("changing.flac");
    write_bytes(changing, test::read_file(f44) + f48.substr(*audio));
    const std::string pcm44 = decoded(f44);
    // 2 s at 44.1 kHz: 19 frames of 4608 samples and a last one from 1.985 s.
    struct Case {
        double end_s;
        bool joined;
    };
    for (const Case& c : {Case{1.9, true}, Case{1.99, false}, Case{0, false}}) {
        SCOPED_TRACE(c.end_s);
        TempDir dir;
        auto job = join_job({{f44, 0, 0.1}, {changing, 0.5, c.end_s}}, dir.file("joined.flac"));
        if (c.joined) {
            ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[1]);
            EXPECT_TRUE(decoded(job->output_paths[0]) ==
                        samples(pcm44, 44100, 0, 0.1) + samples(pcm44, 44100, 0.5, c.end_s));
        } else {
            EXPECT_EQ(run_conversion(*job), kConversionFailed);
            EXPECT_EQ(job->failure[1].error, kErrorJoinMismatch);
            EXPECT_EQ(job->failure[1].detail,
                      "row 2: the sample rate changes to 48000 Hz mid-file, row 1 has 44100 Hz");
            EXPECT_TRUE(test::names_in(dir.path()).empty());
        }
    }

    const std::string f = noise_flac("join-meet-long.flac", 4.0, 44100);
    std::string bytes = test::read_file(f);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    const std::string damaged = work.file("damaged.flac");
    write_bytes(damaged, bytes);
    TempDir dir;
    auto job = join_job({{f, 0, 0.1}, {damaged, 0.5, 3.5}}, dir.file("joined.flac"));
    ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[1]);
    const std::string pcm = decoded(f);
    const std::string expected = samples(pcm, 44100, 0, 0.1) + samples(pcm, 44100, 0.5, 3.5);
    const std::string joined = decoded(job->output_paths[0]);
    ASSERT_LT(joined.size(), expected.size());
    // The output is the expected one with whole frames around the damage (near
    // 2 s) left out: FFmpeg's parser drops the damaged frame with the few
    // around it. Nothing else is missing, nothing comes twice.
    std::size_t same_head = 0;
    while (same_head < joined.size() && joined[same_head] == expected[same_head]) ++same_head;
    std::size_t same_tail = 0;
    while (same_tail < joined.size() &&
           joined[joined.size() - 1 - same_tail] == expected[expected.size() - 1 - same_tail])
        ++same_tail;
    const std::size_t frame_bytes = 4608 * 4;
    const std::size_t missing = expected.size() - joined.size();
    EXPECT_GE(same_head + same_tail, joined.size());
    EXPECT_EQ(missing % frame_bytes, 0u) << missing;
    EXPECT_LE(missing, 4 * frame_bytes);
    EXPECT_GE(same_head, (4410 + 44100) * 4u);  // up to 1.5 s of the input
    EXPECT_GE(same_tail, 44100 * 4u);           // from 2.5 s of the input
}

// Inputs that differ in one parameter (each rule), or a codec with no plain
// join: a refusal naming the row and the cause, and no file.
TEST(CopyJoin, MismatchesAreRefusedWithTheirRow) {
    const std::string mp3 = tone("join-m.mp3", 440, 0.5, 44100, 2, "libmp3lame");
    const std::string flac = tone("join-m.flac", 440, 0.5, 44100, 2, "flac");
    const std::string wav = tone("join-m.wav", 440, 0.5, 44100, 2, "pcm_s16le");
    const std::string m4a = tone("join-m.m4a", 440, 0.5, 44100, 2, "aac");
    struct Case {
        std::string other;
        std::string first;
        std::string cause;
    };
    const Case cases[] = {
        {tone("join-m48.mp3", 440, 0.5, 48000, 2, "libmp3lame"), mp3,
         "row 3: sample rate 48000 Hz, row 1 has 44100 Hz"},
        {tone("join-mmono.mp3", 440, 0.5, 44100, 1, "libmp3lame"), mp3,
         "row 3: channel mode mono, row 1 has stereo"},
        {tone("join-m.mp2", 440, 0.5, 44100, 2, "mp2"), mp3,
         "row 3: MPEG audio layer 2, row 1 has 3"},
        {tone("join-m24.flac", 440, 0.5, 44100, 2, "flac", "-sample_fmt s32"), flac,
         "row 3: bit depth 24 bits, row 1 has 16 bits"},
        {tone("join-m1.flac", 440, 0.5, 44100, 1, "flac"), flac,
         "row 3: channel count 1, row 1 has 2"},
        {tone("join-m32.flac", 440, 0.5, 32000, 2, "flac"), flac,
         "row 3: sample rate 32000 Hz, row 1 has 44100 Hz"},
        {tone("join-m24.wav", 440, 0.5, 44100, 2, "pcm_s24le"), wav,
         "row 3: codec pcm_s24le, row 1 has pcm_s16le"},
        {tone("join-m1.wav", 440, 0.5, 44100, 1, "pcm_s16le"), wav,
         "row 3: channel count 1, row 1 has 2"},
        {tone("join-main.m4a", 440, 0.5, 44100, 2, "aac", "-profile:a aac_main"), m4a,
         "row 3: AAC profile Main, row 1 has LC"},
        {tone("join-m22.m4a", 440, 0.5, 22050, 2, "aac"), m4a,
         "row 3: sample rate 22050 Hz, row 1 has 44100 Hz"},
        {flac, mp3, "row 3: codec flac, row 1 has mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        TempDir dir;
        auto job = join_job({{c.first}, {c.first}, {c.other}}, dir.file("joined.x"));
        EXPECT_EQ(run_conversion(*job), kConversionFailed);
        EXPECT_EQ(job->read_status(2), kStatusFailed);
        EXPECT_EQ(job->failure[2].error, kErrorJoinMismatch);
        EXPECT_EQ(job->failure[2].step, FailureStep::CheckRows);
        EXPECT_EQ(job->failure[2].detail, c.cause);
        EXPECT_TRUE(test::names_in(dir.path()).empty());
        EXPECT_EQ(check_join_files({c.first, c.first, c.other}).cause, c.cause);
    }
    TempDir dir;
    auto opus = join_job({{tone("join-m.opus", 440, 0.5, 48000, 2, "libopus")}, {mp3}},
                         dir.file("joined.x"));
    EXPECT_EQ(run_conversion(*opus), kConversionFailed);
    EXPECT_EQ(opus->failure[0].detail, "row 1: opus cannot be joined without re-encoding");
    EXPECT_NE(failure_sentence(opus->failure[0]).find("row 1: opus"), std::string::npos);
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

// Damaged inputs: a parameter change mid-file is refused with its row; a
// wrong FLAC stream header or a broken Xing frame still joins to a valid file
// that states the true length.
TEST(CopyJoin, DamagedInputs) {
    TempDir work;
    const std::string a = tone("join-d44.mp3", 440, 1.0, 44100, 2, "libmp3lame");
    const std::string b = tone("join-d48.mp3", 440, 1.0, 48000, 2, "libmp3lame");
    // Long enough before the change that reading the stream information
    // does not reach it.
    const std::string before =
        tone("join-d44-long.mp3", 440, 15.0, 44100, 2, "libmp3lame", "-b:a 32k");
    const std::string changing = work.file("changing.mp3");
    write_bytes(changing, test::read_file(before) + test::read_file(b));
    // FLAC frames of another sample rate after a file's own: the frames of a
    // second file appended without its header.
    const std::string f44 = tone("join-c44.flac", 440, 2.0, 44100, 2, "flac");
    const std::string f48 = test::read_file(tone("join-c48.flac", 440, 1.0, 48000, 2, "flac"));
    const auto audio =
        flac_audio_offset(reinterpret_cast<const std::uint8_t*>(f48.data()), f48.size());
    ASSERT_TRUE(audio);
    const std::string changing_flac = work.file("changing.flac");
    write_bytes(changing_flac, test::read_file(f44) + f48.substr(*audio));
    // Raw AAC (ADTS) files joined as they are.
    const std::string aac = tone("join-c44.aac", 440, 3.0, 44100, 2, "aac");
    const std::string changing_aac = work.file("changing.aac");
    write_bytes(changing_aac, test::read_file(aac) +
                                  test::read_file(tone("join-c48.aac", 440, 1.0, 48000, 2, "aac")));
    // Used whole, MP3 and FLAC rows are walked straight from the file; from
    // 0.5 s on, and AAC rows always, they go through FFmpeg's demuxer.
    for (const auto& [first, second, start] :
         {std::tuple{a, changing, 0.0}, std::tuple{f44, changing_flac, 0.0},
          std::tuple{a, changing, 0.5}, std::tuple{f44, changing_flac, 0.5},
          std::tuple{aac, changing_aac, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << second << " from " << start << " s");
        TempDir dir;
        auto job = join_job({{first}, {second, start}},
                            dir.file("joined" + std::filesystem::path(first).extension().string()));
        EXPECT_EQ(run_conversion(*job), kConversionFailed);
        EXPECT_EQ(job->failure[1].error, kErrorJoinMismatch);
        // Nothing failed to read: checking the rows found the change.
        EXPECT_EQ(job->failure[1].step, FailureStep::CheckRows);
        EXPECT_EQ(job->failure[1].detail,
                  "row 2: the sample rate changes to 48000 Hz mid-file, row 1 has 44100 Hz");
        EXPECT_TRUE(test::names_in(dir.path()).empty());
    }
    {
        // A raw AAC file cut off inside a frame's header (FFmpeg's demuxer
        // calls it an I/O error) or inside its body (a short packet): the
        // whole frames before it are joined.
        const std::string whole = test::read_file(aac);
        const std::size_t header = whole.find("\xFF\xF1", whole.size() / 2);
        ASSERT_NE(header, std::string::npos);
        for (const std::size_t end : {header + 3, header + 40}) {
            SCOPED_TRACE(end - header);
            const std::string cut = work.file("cut-short.aac");
            write_bytes(cut, whole.substr(0, end));
            TempDir dir;
            auto job = join_job({{aac}, {cut}}, dir.file("joined.m4a"));
            ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[1]);
            EXPECT_EQ(decode_errors(job->output_paths[0]), "");
            EXPECT_NEAR(header_duration(job->output_paths[0]), 4.5, 0.1);
        }
    }
    {
        // A Xing frame whose frame and byte counts are garbage.
        std::string bytes = test::read_file(a);
        const auto at =
            bytes.find("Info") != std::string::npos ? bytes.find("Info") : bytes.find("Xing");
        ASSERT_NE(at, std::string::npos);
        for (std::size_t i = at + 8; i < at + 16; ++i) bytes[i] = '\x7f';
        const std::string broken = work.file("broken-xing.mp3");
        write_bytes(broken, bytes);
        TempDir dir;
        auto job = join_job({{broken}, {a}}, dir.file("joined.mp3"));
        ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
        EXPECT_EQ(decode_errors(job->output_paths[0]), "");
        EXPECT_NEAR(header_duration(job->output_paths[0]), 2.0, 0.1);
    }
    {
        // A FLAC stream header with a wrong sample count and checksum.
        const std::string f = tone("join-d.flac", 440, 1.0, 44100, 2, "flac");
        std::string bytes = test::read_file(f);
        ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
        const std::size_t info = 8;
        bytes[info + 14] = '\x01';  // total samples: far too many
        for (std::size_t i = info + 18; i < info + 34; ++i) bytes[i] = '\x55';
        const std::string wrong = work.file("wrong-info.flac");
        write_bytes(wrong, bytes);
        TempDir dir;
        auto job = join_job({{f}, {wrong}}, dir.file("joined.flac"));
        ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
        EXPECT_EQ(decode_errors(job->output_paths[0]), "");
        EXPECT_NEAR(header_duration(job->output_paths[0]), 2.0, 0.001);
        EXPECT_TRUE(decoded(job->output_paths[0]) == decoded(f) + decoded(f));
    }
    {
        // An ID3v1 tag after the last FLAC frame is left out.
        const std::string f = tone("join-d3.flac", 440, 3.0, 44100, 2, "flac");
        const std::string trailing = work.file("trailing.flac");
        write_bytes(trailing, test::read_file(f) + "TAG" + std::string(125, 'x'));
        TempDir dir;
        auto job = join_job({{f}, {trailing}, {f}}, dir.file("joined.flac"));
        ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[1]);
        EXPECT_EQ(decode_errors(job->output_paths[0]), "");
        EXPECT_NEAR(header_duration(job->output_paths[0]), 9.0, 0.001);
        EXPECT_TRUE(decoded(job->output_paths[0]) == decoded(f) + decoded(f) + decoded(f));
    }
}

// A stop before the end leaves nothing.
TEST(CopyJoin, StoppedJoinLeavesNothing) {
    const std::string f = tone("join-a.flac", 440, 1.0, 44100, 2, "flac");
    TempDir dir;
    auto job = join_job({{f}, {f}, {f}}, dir.file("joined.flac"));
    ConversionHooks hooks;
    hooks.packet_read = [&](int input) {
        if (input == 1) job->stop_requested.store(1);
    };
    EXPECT_EQ(run_conversion(*job, &hooks), 0);
    EXPECT_TRUE(test::names_in(dir.path()).empty());
    EXPECT_NE(job->read_status(2), kStatusDone);
}

}  // namespace
}  // namespace tonvale
