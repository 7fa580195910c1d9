// Exact edges of FLAC and MP3 copies (engine/cut/mp3_edges.h,
// engine/cut/flac_edges.h), judged by the decoded audio: each clip is found
// by its samples in the input's decoded samples (as FFmpeg decodes both,
// honouring the Info frame's delay and padding) and must start and end at
// the asked sample, with its first and last 50 ms decoding as the input
// decodes there: bit for bit for FLAC, for MP3 no worse than the clip's body.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bitstream/mp3_info_frame.h"
#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "engine/split/split_job.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

// Seeded pink noise: no stretch of it repeats, so a clip has one place.
std::vector<std::string> noise(double seconds, int rate, int channels, int seed,
                               std::vector<std::string> codec) {
    std::vector<std::string> args = {"-f",
                                     "lavfi",
                                     "-i",
                                     "anoisesrc=d=" + std::to_string(seconds) + ":c=pink:a=0.4:r=" +
                                         std::to_string(rate) + ":s=" + std::to_string(seed),
                                     "-ac",
                                     std::to_string(channels)};
    args.insert(args.end(), codec.begin(), codec.end());
    return args;
}

struct Source {
    const char* name;  // fixture file name
    int rate;
    int channels;
    std::vector<std::string> codec;  // ffmpeg's output arguments
    bool lossless;
};

const Source kSources[] = {
    {"exact-16.flac", 44100, 2, {"-c:a", "flac", "-sample_fmt", "s16"}, true},
    {"exact-24.flac", 48000, 2, {"-c:a", "flac", "-sample_fmt", "s32"}, true},
    {"exact-cbr.mp3", 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"}, false},
    {"exact-cbr-bare.mp3",
     44100,
     2,
     {"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"},
     false},
    {"exact-vbr.mp3", 44100, 2, {"-c:a", "libmp3lame", "-q:a", "4"}, false},
    {"exact-vbr-bare.mp3",
     44100,
     2,
     {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"},
     false},
    // Small frames: the bit reservoir reaches many frames back.
    {"exact-32k.mp3", 48000, 2, {"-c:a", "libmp3lame", "-b:a", "32k"}, false},
    // MPEG-2: one granule per frame.
    {"exact-lsf.mp3", 22050, 1, {"-c:a", "libmp3lame", "-q:a", "6"}, false},
};

enum class Edge {
    OnFrames,      // both on frame boundaries
    InsideFrames,  // both inside frames
    FirstFrame,    // from inside the first frame
    LastFrame,     // to inside the last frame
    FileStart,     // from the first sample
    FileEnd,       // to the last sample
    ShortClip,     // less than one frame
};

const char* edge_name(Edge e) {
    switch (e) {
        case Edge::OnFrames:
            return "OnFrames";
        case Edge::InsideFrames:
            return "InsideFrames";
        case Edge::FirstFrame:
            return "FirstFrame";
        case Edge::LastFrame:
            return "LastFrame";
        case Edge::FileStart:
            return "FileStart";
        case Edge::FileEnd:
            return "FileEnd";
        case Edge::ShortClip:
            return "ShortClip";
    }
    return "?";
}

constexpr double kSeconds = 6.0;

// An input made once per test program, with where its frames begin on the
// decoded time line (the first decoded sample is 0).
struct Input {
    std::string path;
    test::DecodedAudio audio;
    std::vector<std::int64_t> frames;
    std::int64_t frame_samples = 0;
};

const Input& input_of(const Source& s) {
    static std::map<std::string, Input> made;
    auto it = made.find(s.name);
    if (it != made.end()) return it->second;
    Input in;
    in.path = fixture(s.name, noise(kSeconds, s.rate, s.channels, 7, s.codec));
    in.audio = test::decode_audio(in.path, true);
    const auto packets = test::read_packets(in.path);
    for (const auto& p : packets.packets)
        in.frames.push_back(std::llround((p.pts_s - packets.start_time_s) * s.rate));
    in.frame_samples = std::llround(packets.max_packet_s * s.rate);
    return made.emplace(s.name, std::move(in)).first->second;
}

// The clip [first, end) an edge case asks for, in decoded samples.
std::pair<std::int64_t, std::int64_t> clip_for(const Input& in, Edge e) {
    const auto& f = in.frames;
    const std::int64_t n = in.frame_samples;
    const std::int64_t total = in.audio.samples;
    const std::size_t count = f.size();
    switch (e) {
        case Edge::OnFrames:
            return {f[10], f[count * 2 / 3]};
        case Edge::InsideFrames:
            return {f[10] + n / 3, f[count * 2 / 3] + n / 2 + 7};
        case Edge::FirstFrame:
            return {std::max<std::int64_t>(f[1], 0) / 2 + 1, f[count / 2] + 5};
        case Edge::LastFrame: {
            const std::int64_t last = std::max(f[count - 1], f[count - 2] + 1);
            return {f[count / 3] + 11, std::min(total - 1, (last + total) / 2)};
        }
        case Edge::FileStart:
            return {0, f[count / 2] + n / 4};
        case Edge::FileEnd:
            return {f[count / 3] + n / 5, total};
        case Edge::ShortClip:
            return {f[20] + n / 4, f[20] + n / 4 + n / 3};
    }
    return {0, 0};
}

struct Case {
    const Source* source;
    Edge edge;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.source->name << " " << edge_name(c.edge); }

std::vector<Case> all_cases() {
    std::vector<Case> out;
    for (const Source& s : kSources)
        for (Edge e : {Edge::OnFrames, Edge::InsideFrames, Edge::FirstFrame, Edge::LastFrame,
                       Edge::FileStart, Edge::FileEnd, Edge::ShortClip})
            out.push_back({&s, e});
    return out;
}

// Runs a copy cut of the samples [first, end) of `input` into `folder`.
std::string cut(const std::string& input, int rate, std::int64_t first, std::int64_t end,
                const std::string& folder, std::vector<std::string>* notices = nullptr) {
    auto job = std::make_unique<ConversionJob>();
    std::string out;
    const CutRequest r{input, static_cast<int>(first * 1000 / rate),
                       static_cast<int>(end * 1000 / rate) + 1, folder, ""};
    EXPECT_EQ(fill_cut_job(*job, r, out), FillResult::Ok);
    job->clip_start[0] = static_cast<double>(first) / rate;
    job->clip_end[0] = static_cast<double>(end) / rate;
    job->clip_length[0] = static_cast<double>(end - first) / rate;
    prepare_start(*job);
    EXPECT_EQ(run_conversion(*job), 0);
    EXPECT_EQ(job->read_status(0), kStatusDone) << failure_sentence(job->failure[0]);
    if (notices) *notices = job->notices;
    return job->output_paths[0];
}

// Checks that `clip` decodes to the input's decoded samples [first, end):
// found there, as long, and its first and last 50 ms as the input there
// (bit for bit when lossless, else no worse than its body).
void expect_stretch(const test::DecodedAudio& input, const std::string& clip_path, int rate,
                    std::int64_t first, std::int64_t end, bool lossless) {
    const auto clip = test::decode_audio(clip_path, true);
    ASSERT_TRUE(clip.ok) << clip_path;
    EXPECT_EQ(clip.samples, end - first) << "length";
    const std::int64_t n = static_cast<std::int64_t>(clip.mono.size());
    // Placed by its middle, where no edge rule reaches.
    const std::size_t from = static_cast<std::size_t>(n / 4);
    const std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(n / 2, 1));
    const auto at = test::locate_clip(input.mono, clip.mono, first, 4 * 4608, from, count);
    EXPECT_EQ(at.offset, first) << "start";
    const std::int64_t edge = std::min<std::int64_t>(rate / 20, n);
    const double head =
        test::peak_difference(input.mono, clip.mono, first, 0, static_cast<std::size_t>(edge));
    const double tail =
        test::peak_difference(input.mono, clip.mono, first, static_cast<std::size_t>(n - edge),
                              static_cast<std::size_t>(n));
    if (lossless) {
        EXPECT_EQ(head, 0.0) << "first 50 ms";
        EXPECT_EQ(tail, 0.0) << "last 50 ms";
    } else {
        const double body = test::peak_difference(input.mono, clip.mono, first, from, from + count);
        // A decoder that starts without the frames a frame leans on is off
        // by a tenth of full scale there; with them it decodes as the input.
        EXPECT_LE(head, body) << "first 50 ms";
        EXPECT_LE(tail, body) << "last 50 ms";
    }
}

class ExactCopyCut : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(ExactCopyCut, ClipDecodesToTheAskedSamples) {
    const Case c = GetParam();
    const Input& in = input_of(*c.source);
    ASSERT_TRUE(in.audio.ok);
    ASSERT_GT(in.frames.size(), 40u);
    const auto [first, end] = clip_for(in, c.edge);
    ASSERT_LT(first, end);
    test::TempDir dir;
    std::vector<std::string> notices;
    const std::string out = cut(in.path, c.source->rate, first, end, dir.path().string(), &notices);
    // An MP3 reader trims the start and the end of a clip in different
    // frames only: a clip inside one frame runs to that frame's end.
    const auto frame = std::upper_bound(in.frames.begin(), in.frames.end(), first);
    if (!c.source->lossless && frame != in.frames.end() && end < *frame) {
        EXPECT_EQ(notices.size(), 1u);
        expect_stretch(in.audio, out, c.source->rate, first, *frame, false);
        return;
    }
    EXPECT_TRUE(notices.empty()) << notices.front();
    expect_stretch(in.audio, out, c.source->rate, first, end, c.source->lossless);
}

// Parts with boundaries inside frames tile the input: each decodes to its
// own stretch, and end to end they are the input's samples.
class ExactSplit : public testing::TestWithParam<const Source*> {};

TEST_P(ExactSplit, PartsTileTheInput) {
    const Source& s = *GetParam();
    const Input& in = input_of(s);
    ASSERT_TRUE(in.audio.ok);
    const std::int64_t n = in.frame_samples;
    const std::vector<std::int64_t> bounds = {0, in.frames[10] + n / 3, in.frames[13] + 1,
                                              in.frames[30] + 2 * n / 3, in.audio.samples};
    test::TempDir dir;
    SplitJob job;
    job.input_path = in.path;
    job.input_title = "part";
    job.output_folder = dir.path().string();
    const std::string name = s.name;
    job.extension = name.substr(name.rfind('.'));
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        SplitPart p;
        p.start_s = static_cast<double>(bounds[k]) / s.rate;
        p.end_s = static_cast<double>(bounds[k + 1]) / s.rate;
        p.track = static_cast<int>(k) + 1;
        job.parts.push_back(p);
    }
    job.reset_parts();
    ASSERT_EQ(run_split(job), 0) << failure_sentence(job.failure);
    EXPECT_TRUE(job.notices.empty()) << job.notices.front();
    std::vector<float> joined;
    for (std::size_t k = 0; k < job.parts.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(job.part_status[k].load(), kStatusDone);
        expect_stretch(in.audio, job.output_paths[k], s.rate, bounds[k], bounds[k + 1], s.lossless);
        const auto part = test::decode_audio(job.output_paths[k], true);
        joined.insert(joined.end(), part.mono.begin(), part.mono.end());
    }
    EXPECT_TRUE(joined == in.audio.mono) << joined.size() << " samples joined";
}

INSTANTIATE_TEST_SUITE_P(FlacAndMp3, ExactSplit,
                         testing::Values(&kSources[0], &kSources[1], &kSources[2], &kSources[3],
                                         &kSources[4], &kSources[5], &kSources[6], &kSources[7]),
                         [](const testing::TestParamInfo<const Source*>& info) {
                             std::string n = info.param->name;
                             n = n.substr(6);
                             for (char& ch : n)
                                 if (ch == '.' || ch == '-') ch = '_';
                             return n;
                         });

INSTANTIATE_TEST_SUITE_P(FlacAndMp3, ExactCopyCut, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.source->name;
                             n = n.substr(6);  // after "exact-"
                             for (char& ch : n)
                                 if (ch == '.' || ch == '-') ch = '_';
                             return n + "_" + edge_name(info.param.edge);
                         });

namespace {

// Frames of one bare CBR MP3 (no tags, no Info frame) at `rate`.
std::string bare_mp3(const std::string& name, int rate, int seed, double seconds) {
    return fixture(name, noise(seconds, rate, 2, seed,
                               {"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0",
                                "-id3v2_version", "0"}));
}

}  // namespace

TEST(ExactCopyCutBadInput, Mp3ThatChangesItsSampleRateKeepsWholeFramesWithANotice) {
    test::TempDir dir;
    const std::string path = dir.file("changes.mp3");
    test::write_file(path, test::read_file(bare_mp3("exact-44k-part.mp3", 44100, 3, 2.0)) +
                               test::read_file(bare_mp3("exact-48k-part.mp3", 48000, 4, 2.0)));
    const auto input = test::decode_audio(path, true);
    ASSERT_TRUE(input.ok);
    test::TempDir out_dir;
    // Before the change: exact.
    std::vector<std::string> notices;
    const std::string before = cut(path, 44100, 22050, 66150, out_dir.path().string(), &notices);
    EXPECT_TRUE(notices.empty());
    expect_stretch(input, before, 44100, 22050, 66150, false);
    // Across it: whole frames, said.
    const std::string across = cut(path, 44100, 66150, 110250, out_dir.path().string(), &notices);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("sample rate"), std::string::npos) << notices[0];
    EXPECT_TRUE(test::decode_audio(across).ok);
}

TEST(ExactCopyCutBadInput, FreeFormatMp3IsRefusedAndNothingIsWritten) {
    // A CBR stream of 384-byte frames (128 kbit/s at 48 kHz never pads)
    // whose headers are made to state no bit rate: free format.
    std::string bytes = test::read_file(bare_mp3("exact-48k-free-src.mp3", 48000, 5, 1.0));
    ASSERT_FALSE(bytes.empty());
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 384) {
        ASSERT_EQ(static_cast<unsigned char>(bytes[at]), 0xFF);
        bytes[at + 2] = static_cast<char>(bytes[at + 2] & 0x0F);
    }
    test::TempDir dir;
    const std::string path = dir.file("free.mp3");
    test::write_file(path, bytes);
    // The probe names the cause.
    const ProbeResult refused = probe(path);
    EXPECT_FALSE(refused.accepted());
    EXPECT_EQ(refused.cause.error, kErrorFreeFormatMp3) << failure_sentence(refused.cause);
    // The frames as they were, with their bit rate, are fine.
    EXPECT_TRUE(probe(bare_mp3("exact-48k-free-src.mp3", 48000, 5, 1.0)).accepted());
    test::TempDir out_dir;
    auto job = std::make_unique<ConversionJob>();
    std::string out;
    ASSERT_EQ(fill_cut_job(*job, {path, 200, 600, out_dir.path().string(), ""}, out),
              FillResult::Ok);
    prepare_start(*job);
    run_conversion(*job);
    EXPECT_EQ(job->read_status(0), kStatusFailed);
    EXPECT_TRUE(job->failure[0].failed());
    EXPECT_TRUE(test::names_in(out_dir.path()).empty());
}

TEST(ExactCopyCutBadInput, FilesShorterThanOneFrame) {
    struct Short {
        const char* name;
        int rate;
        std::vector<std::string> codec;
        bool lossless;
    };
    const Short files[] = {
        {"exact-short.flac", 44100, {"-c:a", "flac"}, true},
        {"exact-short.mp3", 44100, {"-c:a", "libmp3lame", "-b:a", "128k"}, false},
    };
    for (const Short& s : files) {
        SCOPED_TRACE(s.name);
        // 1000 samples: less than one frame of either.
        const std::string in = fixture(s.name, noise(1000.0 / s.rate, s.rate, 2, 9, s.codec));
        const auto input = test::decode_audio(in, true);
        ASSERT_TRUE(input.ok);
        ASSERT_EQ(input.samples, 1000);
        test::TempDir dir;
        std::vector<std::string> notices;
        const std::string out = cut(in, s.rate, 100, 700, dir.path().string(), &notices);
        if (s.lossless) {
            EXPECT_TRUE(notices.empty());
            expect_stretch(input, out, s.rate, 100, 700, true);
        } else {
            // One frame holds the whole clip: it runs to the file's end.
            EXPECT_EQ(notices.size(), 1u);
            const auto clip = test::decode_audio(out, true);
            ASSERT_TRUE(clip.ok);
            EXPECT_GE(clip.samples, 900);
            EXPECT_EQ(test::peak_difference(input.mono, clip.mono, 100, 0, 600), 0.0);
        }
    }
}

TEST(ExactCopyCutBadInput, FlacWithVariableBlockSizesIsCutExactlyToo) {
    // A clip with new edge frames is a stream of variable block size: cut
    // again, inside its short first and last frames and inside whole ones.
    const Input& in = input_of(kSources[0]);
    test::TempDir dir;
    const std::int64_t n = in.frame_samples;
    const std::string first =
        cut(in.path, 44100, in.frames[5] + n - 100, in.frames[40] + 100, dir.path().string());
    const auto clip = test::decode_audio(first, true);
    ASSERT_TRUE(clip.ok);
    test::TempDir again;
    for (const auto& [from, to] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {50, clip.samples - 50}, {n / 2, clip.samples - n / 3}, {10, 60}}) {
        SCOPED_TRACE(from);
        std::vector<std::string> notices;
        const std::string out = cut(first, 44100, from, to, again.path().string(), &notices);
        EXPECT_TRUE(notices.empty());
        expect_stretch(clip, out, 44100, from, to, true);
    }
}

TEST(ExactCopyCutBadInput, FlacFrameWithABadChecksumAtAnEdgeIsKeptWholeWithANotice) {
    const Input& in = input_of(kSources[0]);
    // Damage the frame the clip's start falls in: one byte of its body.
    InputFormatPtr fmt;
    ASSERT_GE(open_input_file(in.path, fmt), 0);
    ASSERT_GE(avformat_find_stream_info(fmt.get(), nullptr), 0);
    PacketPtr pkt(av_packet_alloc());
    std::int64_t pos = -1, size = 0;
    for (int i = 0; av_read_frame(fmt.get(), pkt.get()) >= 0; ++i) {
        if (i == 12) {
            pos = pkt->pos;
            size = pkt->size;
        }
        av_packet_unref(pkt.get());
    }
    fmt.reset();
    ASSERT_GT(pos, 0);
    std::string bytes = test::read_file(in.path);
    bytes[static_cast<std::size_t>(pos + size / 2)] ^= 0x5A;
    test::TempDir dir;
    const std::string damaged = dir.file("damaged.flac");
    test::write_file(damaged, bytes);

    const std::int64_t n = in.frame_samples;
    const std::int64_t first = in.frames[12] + n / 2, end = in.frames[30] + n / 2;
    test::TempDir out_dir;
    std::vector<std::string> notices;
    const std::string out = cut(damaged, 44100, first, end, out_dir.path().string(), &notices);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("damaged"), std::string::npos) << notices[0];
    // The damaged frame is there whole, from its own start; the end is exact.
    const auto clip = test::decode_audio(out, true);
    ASSERT_TRUE(clip.ok);
    EXPECT_EQ(clip.samples, end - in.frames[12]);
    const std::size_t tail = static_cast<std::size_t>(44100 / 20);
    ASSERT_GT(clip.mono.size(), tail);
    EXPECT_EQ(test::peak_difference(in.audio.mono, clip.mono, in.frames[12],
                                    clip.mono.size() - tail, clip.mono.size()),
              0.0);
}

// A join without re-encoding of rows with start and end times: FLAC rows are
// exact at both ends; an MP3 join starts at the first row's start and ends
// at the last row's end to the sample, and between rows the few frames
// around the seam are made anew (the seam moved by at most half a frame):
// every sample outside them decodes as the input does, the second row's
// first copied frames included (the bytes they lean on come with the new
// frames).
class ExactJoin : public testing::TestWithParam<const Source*> {};

TEST_P(ExactJoin, RowsKeepTheirEdges) {
    const Source& s = *GetParam();
    const Input& in = input_of(s);
    ASSERT_TRUE(in.audio.ok);
    const std::int64_t n = in.frame_samples;
    const auto& f = in.frames;
    const std::int64_t a0 = f[8] + n / 3, a1 = f[20] + n / 2, b0 = f[30] + n / 5,
                       b1 = f[45] + 3 * n / 4;
    test::TempDir dir;
    auto job = std::make_unique<ConversionJob>();
    job->reset_inputs(2);
    for (int i = 0; i < 2; ++i) job->input_paths[static_cast<std::size_t>(i)] = in.path;
    job->clip_start[0] = static_cast<double>(a0) / s.rate;
    job->clip_end[0] = static_cast<double>(a1) / s.rate;
    job->clip_start[1] = static_cast<double>(b0) / s.rate;
    job->clip_end[1] = static_cast<double>(b1) / s.rate;
    const std::string name = s.name;
    job->output_paths[0] = dir.file("joined" + name.substr(name.rfind('.')));
    job->merge_mode = 1;
    job->reencode = 1;
    job->join_without_reencoding = true;
    ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
    const auto joined = test::decode_audio(job->output_paths[0], true);
    ASSERT_TRUE(joined.ok);
    const auto& input = in.audio.mono;
    const auto at = [&](std::int64_t i) { return input.begin() + static_cast<std::ptrdiff_t>(i); };
    if (s.lossless) {
        std::vector<float> expected(at(a0), at(a1));
        expected.insert(expected.end(), at(b0), at(b1));
        EXPECT_TRUE(joined.mono == expected) << joined.samples << " samples";
        return;
    }
    ASSERT_EQ(job->notices.size(), 1u);
    EXPECT_NE(job->notices[0].find("made anew"), std::string::npos) << job->notices[0];
    EXPECT_LE(std::abs(joined.samples - ((a1 - a0) + (b1 - b0))), n / 2);
    // Clear of the made frames (they begin and end at least 1152 samples
    // and a frame from the seam, which moved by at most half a frame), row 1
    // from its start and row 2 to its end decode sample for sample as the
    // input, the last row's end exact.
    const std::int64_t guard = 2 * 1152 + n;
    EXPECT_TRUE(std::equal(at(a0), at(a1 - guard), joined.mono.begin()));
    const std::int64_t row2 = joined.samples - (b1 - b0);  // where b0 lies in the output
    EXPECT_TRUE(std::equal(at(b0 + guard), at(b1), joined.mono.begin() + row2 + guard));
}

INSTANTIATE_TEST_SUITE_P(FlacAndMp3, ExactJoin,
                         testing::Values(&kSources[0], &kSources[1], &kSources[2], &kSources[4],
                                         &kSources[6], &kSources[7]),
                         [](const testing::TestParamInfo<const Source*>& info) {
                             std::string n = info.param->name;
                             n = n.substr(6);
                             for (char& ch : n)
                                 if (ch == '.' || ch == '-') ch = '_';
                             return n;
                         });

TEST(ExactJoinBorders, AnMp3FrameWhollyOfPaddingIsLeftOutBetweenRows) {
    // The Info frame of a LAME file made to state 2000 samples of padding:
    // a reader drops 1471, so its last frame holds padding only.
    std::string bytes = test::read_file(input_of(kSources[2]).path);
    ASSERT_GT(bytes.size(), 10u);
    ASSERT_EQ(bytes.substr(0, 3), "ID3");
    const auto b = [&](std::size_t i) { return static_cast<std::size_t>(bytes[i] & 0x7F); };
    const std::size_t at = 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
    auto* frame = reinterpret_cast<std::uint8_t*>(bytes.data() + at);
    const auto gapless = read_mp3_gapless(frame, bytes.size() - at);
    ASSERT_TRUE(gapless);
    ASSERT_TRUE(rewrite_mp3_gapless(frame, 417, {gapless->delay, 2000, gapless->encoder}));
    test::TempDir dir;
    const std::string padded = dir.file("padded.mp3");
    test::write_file(padded, bytes);
    const auto alone = test::decode_audio(padded);
    ASSERT_TRUE(alone.ok);

    auto job = std::make_unique<ConversionJob>();
    job->reset_inputs(2);
    job->input_paths[0] = job->input_paths[1] = padded;
    job->output_paths[0] = dir.file("joined.mp3");
    job->merge_mode = 1;
    job->reencode = 1;
    job->join_without_reencoding = true;
    ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
    // The border keeps the first row's padding less the frame left out and
    // the second row's delay (with the decoder's), both under one frame.
    const int left = 2000 - 529 - 1152;
    const int delay = gapless->delay + 529;
    EXPECT_EQ(test::decode_audio(job->output_paths[0]).samples, 2 * alone.samples + left + delay);
}
