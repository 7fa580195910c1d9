// Re-encoding cuts, splits and merges exact to the sample, judged by the
// decoded audio: each output is decoded and found in the input's decoded
// samples. A clip [first, end) must decode to exactly end - first samples
// that sit at `first` of the input, its first and last 50 ms included; a
// lossless output holds the input's samples themselves (up to the rounding
// of a lossy input's float samples to 16 bits).

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "engine/split/split_job.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

constexpr int kRate = 44100;
constexpr double kSeconds = 6.0;

// Seeded pink noise: no stretch of it repeats, so a clip has one place.
std::vector<std::string> noise(double seconds, int seed, std::vector<std::string> codec) {
    std::vector<std::string> args = {"-f",
                                     "lavfi",
                                     "-i",
                                     "anoisesrc=d=" + std::to_string(seconds) + ":c=pink:a=0.4:r=" +
                                         std::to_string(kRate) + ":s=" + std::to_string(seed),
                                     "-ac",
                                     "2"};
    args.insert(args.end(), codec.begin(), codec.end());
    return args;
}

struct Source {
    const char* name;  // fixture file name
    std::vector<std::string> codec;
    bool lossless;  // decodes to 16-bit integers (else to floats)
};

const Source kSources[] = {
    {"reenc-in.flac", {"-c:a", "flac", "-sample_fmt", "s16"}, true},
    {"reenc-in.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, false},
    {"reenc-in.wav", {"-c:a", "pcm_s16le"}, true},
    {"reenc-in.ogg", {"-c:a", "libvorbis", "-q:a", "4"}, false},
    // Without noise substitution: its bands are drawn from the decoder's
    // random generator, which a decode from a seek starts elsewhere, so
    // they never decode twice alike.
    {"reenc-in-nopns.m4a", {"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0"}, false},
};

struct Output {
    OutputFormatId format;
    const char* name;
    bool lossless;
};

const Output kOutputs[] = {
    {OutputFormatId::Wav, "wav", true},
    {OutputFormatId::Flac, "flac", true},
    {OutputFormatId::Mp3, "mp3", false},
};

enum class Edge {
    StartInsideFrame,  // the start inside a packet, the end on one's start
    EndInsideFrame,    // the start on a packet's start, the end inside one
    EndAtFileEnd,      // from inside a packet to the last sample
    EndPastFileEnd,    // from inside a packet to half a second past the end
};

const char* edge_name(Edge e) {
    switch (e) {
        case Edge::StartInsideFrame:
            return "StartInsideFrame";
        case Edge::EndInsideFrame:
            return "EndInsideFrame";
        case Edge::EndAtFileEnd:
            return "EndAtFileEnd";
        case Edge::EndPastFileEnd:
            return "EndPastFileEnd";
    }
    return "?";
}

// An input made once per test program, with where its packets begin on the
// decoded time line (the first decoded sample is 0).
using Input = test::DecodedInput;

const Input& input_of(const Source& s) {
    static std::map<std::string, Input> made;
    auto it = made.find(s.name);
    if (it != made.end()) return it->second;
    return made
        .emplace(s.name, test::decode_input(fixture(s.name, noise(kSeconds, 7, s.codec)), kRate))
        .first->second;
}

// The clip an edge case asks for, in decoded samples: [first, asked_end);
// what it can hold ends at the input's end.
struct Clip {
    std::int64_t first = 0;
    std::int64_t asked_end = 0;
};

Clip clip_for(const Input& in, Edge e) {
    const auto& p = in.packets;
    const std::size_t count = p.size();
    const std::int64_t inside = std::max<std::int64_t>(in.packet_samples / 3, 1) + 7;
    const std::int64_t total = in.audio.samples;
    switch (e) {
        case Edge::StartInsideFrame:
            return {p[count / 3] + inside, p[count * 2 / 3]};
        case Edge::EndInsideFrame:
            return {p[count / 3], p[count * 2 / 3] + inside};
        case Edge::EndAtFileEnd:
            return {p[count / 2] + inside, total};
        case Edge::EndPastFileEnd:
            return {p[count / 2] + inside, total + kRate / 2};
    }
    return {};
}

EncodeParams params_for(OutputFormatId format) {
    EncodeParams params;
    params.format = format;
    params.bit_rate = 192000;
    params.sample_rate = kRate;
    params.channels = 2;
    return params;
}

// Runs a re-encoding cut of the samples [first, end) of `input` into `folder`.
std::string reencode_cut(const std::string& input, std::int64_t first, std::int64_t end,
                         OutputFormatId format, const std::string& folder) {
    auto job = std::make_unique<ConversionJob>();
    std::string out;
    const CutRequest r{input, static_cast<int>(first * 1000 / kRate),
                       static_cast<int>(end * 1000 / kRate) + 1, folder, ""};
    EXPECT_EQ(fill_reencode_cut_job(*job, r, params_for(format), out), FillResult::Ok);
    job->clip_start[0] = static_cast<double>(first) / kRate;
    job->clip_end[0] = static_cast<double>(end) / kRate;
    job->clip_length[0] = static_cast<double>(end - first) / kRate;
    prepare_start(*job);
    EXPECT_EQ(run_conversion(*job), 0);
    EXPECT_EQ(job->read_status(0), kStatusDone) << failure_sentence(job->failure[0]);
    return job->output_paths[0];
}

// Rounding a float sample to 16 bits moves it by half a step at most.
constexpr double kSixteenBitStep = 1.0 / 32768;

// Checks that `clip` decodes to exactly the input's decoded samples
// [first, end): as long, its body, first and last 50 ms each found at their
// place, and for a lossless output the samples themselves.
void expect_stretch(const Input& in, const test::DecodedAudio& clip, std::int64_t first,
                    std::int64_t end, bool lossless_output, bool lossless_input) {
    ASSERT_TRUE(clip.ok);
    EXPECT_EQ(clip.sample_rate, kRate);
    EXPECT_EQ(clip.samples, end - first) << "length";
    const auto n = static_cast<std::int64_t>(clip.mono.size());
    ASSERT_GT(n, kRate / 10);
    // Noise does not repeat: a window of a quarter second (50 ms at the
    // edges) has one place within two MP3 frames either way.
    const auto edge = static_cast<std::size_t>(kRate / 20);
    const std::int64_t search = 2 * 1152;
    const auto body_count = static_cast<std::size_t>(std::min<std::int64_t>(n / 2, kRate / 4));
    const auto body = test::locate_clip(in.audio.mono, clip.mono, first, search,
                                        static_cast<std::size_t>(n / 4), body_count);
    EXPECT_EQ(body.offset, first) << "body";
    const auto head = test::locate_clip(in.audio.mono, clip.mono, first, search, 0, edge);
    EXPECT_EQ(head.offset, first) << "first 50 ms";
    const auto tail_from = static_cast<std::size_t>(n) - edge;
    const auto tail = test::locate_clip(in.audio.mono, clip.mono, first, search, tail_from, edge);
    EXPECT_EQ(tail.offset, first) << "last 50 ms";
    if (!lossless_output) return;
    const double allowed = lossless_input ? 0.0 : kSixteenBitStep;
    EXPECT_LE(
        test::peak_difference(in.audio.mono, clip.mono, first, 0, static_cast<std::size_t>(n)),
        allowed)
        << "samples";
}

struct Case {
    const Source* source;
    const Output* output;
    Edge edge;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.source->name << " to " << c.output->name << " " << edge_name(c.edge);
}

std::vector<Case> all_cases() {
    std::vector<Case> out;
    for (const Source& s : kSources)
        for (const Output& o : kOutputs)
            for (Edge e : {Edge::StartInsideFrame, Edge::EndInsideFrame, Edge::EndAtFileEnd,
                           Edge::EndPastFileEnd})
                out.push_back({&s, &o, e});
    return out;
}

std::string case_name(const Source& s) {
    std::string n = s.name;
    n = n.substr(n.rfind('.') + 1);  // the input's extension
    return n;
}

class ReencodeCut : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(ReencodeCut, ClipDecodesToTheAskedSamples) {
    const Case c = GetParam();
    const Input& in = input_of(*c.source);
    ASSERT_TRUE(in.audio.ok);
    ASSERT_GT(in.packets.size(), 20u);
    const Clip clip = clip_for(in, c.edge);
    ASSERT_LT(clip.first, clip.asked_end);
    test::TempDir dir;
    const std::string out =
        reencode_cut(in.path, clip.first, clip.asked_end, c.output->format, dir.path().string());
    const std::int64_t end = std::min(clip.asked_end, in.audio.samples);
    expect_stretch(in, test::decode_audio(out, true), clip.first, end, c.output->lossless,
                   c.source->lossless);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, ReencodeCut, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return case_name(*info.param.source) + "_to_" +
                                    info.param.output->name + "_" + edge_name(info.param.edge);
                         });

// Parts with boundaries inside packets: each decodes to its own stretch, and
// end to end the lossless parts are the input's samples.
class ReencodeSplit : public testing::TestWithParam<const Source*> {};

TEST_P(ReencodeSplit, PartsTileTheInput) {
    const Source& s = *GetParam();
    const Input& in = input_of(s);
    ASSERT_TRUE(in.audio.ok);
    const auto& p = in.packets;
    const std::int64_t inside = in.packet_samples / 3 + 5;
    const std::vector<std::int64_t> bounds = {0, p[p.size() / 5] + inside, p[p.size() / 2] + 1,
                                              in.audio.samples};
    for (const Output& o : kOutputs) {
        SCOPED_TRACE(o.name);
        test::TempDir dir;
        SplitJob job;
        job.input_path = in.path;
        job.input_title = "part";
        job.output_folder = dir.path().string();
        job.reencode = true;
        job.params = params_for(o.format);
        job.extension = output_format(o.format).extension;
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            SplitPart part;
            part.start_s = static_cast<double>(bounds[k]) / kRate;
            part.end_s = static_cast<double>(bounds[k + 1]) / kRate;
            part.track = static_cast<int>(k) + 1;
            job.parts.push_back(part);
        }
        job.reset_parts();
        ASSERT_EQ(run_split(job), 0) << failure_sentence(job.failure);
        std::vector<float> joined;
        for (std::size_t k = 0; k < job.parts.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(job.part_status[k].load(), kStatusDone);
            const auto part = test::decode_audio(job.output_paths[k], true);
            expect_stretch(in, part, bounds[k], bounds[k + 1], o.lossless, s.lossless);
            joined.insert(joined.end(), part.mono.begin(), part.mono.end());
        }
        ASSERT_EQ(static_cast<std::int64_t>(joined.size()), in.audio.samples);
        if (!o.lossless) continue;
        const double allowed = s.lossless ? 0.0 : kSixteenBitStep;
        EXPECT_LE(test::peak_difference(in.audio.mono, joined, 0, 0, joined.size()), allowed);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, ReencodeSplit,
                         testing::Values(&kSources[0], &kSources[1], &kSources[2], &kSources[3],
                                         &kSources[4]),
                         [](const testing::TestParamInfo<const Source*>& info) {
                             return case_name(*info.param);
                         });

// A merge decodes every input in full: the output is the inputs' decoded
// samples one after the other, their ends included.
TEST(ReencodeMerge, OutputIsTheInputsEndToEnd) {
    const Input& a = input_of(kSources[0]);
    const Input& b = input_of(kSources[1]);
    ASSERT_TRUE(a.audio.ok && b.audio.ok);
    test::TempDir dir;
    auto job = std::make_unique<ConversionJob>();
    std::string out;
    const std::vector<MergeItem> items{{a.path, 0, 6000}, {b.path, 0, 6000}};
    ASSERT_EQ(fill_merge_job(*job, items, dir.path().string(), ".wav",
                             params_for(OutputFormatId::Wav), out),
              FillResult::Ok);
    prepare_start(*job);
    ASSERT_EQ(run_conversion(*job), 0);
    ASSERT_EQ(job->read_status(1), kStatusDone) << failure_sentence(job->failure[1]);
    const auto merged = test::decode_audio(job->output_paths[0], true);
    ASSERT_TRUE(merged.ok);
    EXPECT_EQ(merged.samples, a.audio.samples + b.audio.samples);
    std::vector<float> both = a.audio.mono;
    both.insert(both.end(), b.audio.mono.begin(), b.audio.mono.end());
    EXPECT_LE(test::peak_difference(both, merged.mono, 0, 0, merged.mono.size()), kSixteenBitStep);
}

// Into another sample rate: the resampler gives up what it holds at the end,
// so the clip is as long as its samples are at the new rate, and its last
// 50 ms carry the input's sound, not silence.
TEST(ReencodeCutResampled, EndIsNotLost) {
    const Input& in = input_of(kSources[0]);
    ASSERT_TRUE(in.audio.ok);
    const std::int64_t first = in.packets[in.packets.size() / 2] + 1001;
    const std::int64_t end = in.audio.samples;
    for (const Output& o : kOutputs) {
        SCOPED_TRACE(o.name);
        test::TempDir dir;
        auto job = std::make_unique<ConversionJob>();
        std::string out;
        EncodeParams params = params_for(o.format);
        params.sample_rate = 48000;
        const CutRequest r{in.path, static_cast<int>(first * 1000 / kRate), 6000,
                           dir.path().string(), ""};
        ASSERT_EQ(fill_reencode_cut_job(*job, r, params, out), FillResult::Ok);
        job->clip_start[0] = static_cast<double>(first) / kRate;
        job->clip_length[0] = static_cast<double>(end - first) / kRate;
        prepare_start(*job);
        ASSERT_EQ(run_conversion(*job), 0);
        ASSERT_EQ(job->read_status(0), kStatusDone);
        const auto clip = test::decode_audio(job->output_paths[0], true);
        ASSERT_TRUE(clip.ok);
        EXPECT_EQ(clip.sample_rate, 48000);
        // The resampler's own rounding: one sample either way.
        const std::int64_t expected = av_rescale_rnd(end - first, 48000, kRate, AV_ROUND_NEAR_INF);
        EXPECT_NEAR(static_cast<double>(clip.samples), static_cast<double>(expected), 1.0);
        const auto tail = static_cast<std::size_t>(48000 / 20);
        ASSERT_GT(clip.mono.size(), tail);
        EXPECT_LT(
            test::longest_quiet_run(clip.mono, clip.mono.size() - tail, clip.mono.size(), 1e-4f),
            tail / 10)
            << "the last 50 ms are silent";
    }
}
