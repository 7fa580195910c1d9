// Copy cuts and split parts of Ogg Opus, Ogg Vorbis and AAC in .m4a, judged
// by their decoded samples: each clip is decoded as FFmpeg decodes it, found
// in the input's decoded samples, and its start, its length and its first
// and last 50 ms checked against the input there. What FFmpeg 5.1 decodes
// exactly:
// - Opus: both edges. A clip that begins and ends inside one packet starts
//   at that packet's start (FFmpeg drops what is left of the pre-skip when
//   the packet carrying the end trim comes).
// - Vorbis: the end; the start at the start of the packet holding it
//   (FFmpeg ignores the first granule position's start trim).
// - AAC in .m4a: the start; the end at the end of the packet holding it
//   (FFmpeg decodes the last packet whole; the edit list states the end).
// The inputs are seeded noise; the AAC is encoded without perceptual noise
// substitution, whose decoder draws random noise, so that a clip's body
// decodes exactly as the input does and any glitch at an edge shows.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "engine/output/output_naming.h"
#include "engine/split/split_job.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

// How far a lossy clip's first and last 50 ms may differ from the input's
// decode beyond what its body differs (-60 dBFS): the Opus decoder's state
// after the pre-roll, not a glitch (those were 0.04 to 0.15).
constexpr double kEdgeMargin = 1e-3;
constexpr std::int64_t kAacFrame = 1024;

enum class Codec { Opus, Vorbis, Aac };

struct Format {
    const char* name;  // fixture name; its extension is the container
    const char* codec;
    const char* options;
    int rate;
    Codec kind;
};

const Format kOpus{"exact-noise.opus", "libopus", "-b:a 96k", 48000, Codec::Opus};
const Format kVorbis{"exact-noise.ogg", "libvorbis", "-q:a 4", 44100, Codec::Vorbis};
const Format kAac{"exact-noise.m4a", "aac", "-aac_pns 0 -b:a 128k", 44100, Codec::Aac};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

std::string input_of(const Format& f) {
    std::vector<std::string> args = {
        "-f",  "lavfi", "-i",   "anoisesrc=d=6:c=pink:r=" + std::to_string(f.rate) + ":s=25:a=0.5",
        "-ac", "2",     "-c:a", f.codec};
    std::string opts = f.options;
    for (std::size_t at = 0; at < opts.size();) {
        const std::size_t space = opts.find(' ', at);
        args.push_back(opts.substr(at, space - at));
        at = space == std::string::npos ? opts.size() : space + 1;
    }
    return fixture(f.name, args);
}

struct Span {
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::int64_t end() const { return first + count; }
};

// The input's audio packets on its time line, in samples.
std::vector<Span> packets_of(const std::string& path, int rate) {
    std::vector<Span> out;
    for (const auto& p : test::read_packets(path).packets)
        out.push_back({std::llround(p.pts_s * rate), std::llround(p.duration_s * rate)});
    return out;
}

std::size_t holding(const std::vector<Span>& packets, std::int64_t sample) {
    for (std::size_t i = 0; i < packets.size(); ++i)
        if (packets[i].first <= sample && sample < packets[i].end()) return i;
    ADD_FAILURE() << "no packet holds sample " << sample;
    return 0;
}

// What FFmpeg decodes of a copy of [start, end), on the input's time line.
struct Decoded {
    std::int64_t first;
    std::int64_t end;
};

Decoded expected_decode(Codec kind, const std::vector<Span>& packets, std::int64_t start,
                        std::int64_t end) {
    const std::size_t s = holding(packets, start);
    const std::size_t e = holding(packets, end - 1);
    switch (kind) {
        case Codec::Opus:
            // Inside one packet, cut at the end: the pre-skip's rest is lost.
            if (s == e && end < packets[e].end()) return {packets[s].first, end};
            return {start, end};
        case Codec::Vorbis:
            return {packets[s].first, end};
        case Codec::Aac: {
            const Span& held = packets[s];
            // A clip FFmpeg's MP4 reader would drop runs into the next packet;
            // at the file's end it starts at its packet instead.
            if (s == e && end - start <= start - held.first)
                return s + 1 < packets.size() ? Decoded{start, packets[s + 1].first + kAacFrame}
                                              : Decoded{held.first, held.first + kAacFrame};
            return {start, packets[e].first + kAacFrame};
        }
    }
    return {start, end};
}

// Checks a clip decoded from `clip` against the input's decode `in` when it
// should hold the input's samples [want.first, want.end).
void expect_clip_is(const test::DecodedAudio& in, const std::string& clip, const Decoded& want,
                    const std::string& what) {
    SCOPED_TRACE(what);
    const test::DecodedAudio out = test::decode_audio(clip, true);
    ASSERT_TRUE(out.ok) << clip;
    ASSERT_EQ(out.sample_rate, in.sample_rate);
    EXPECT_EQ(out.samples, want.end - want.first) << "samples decoded";
    const auto n = static_cast<std::int64_t>(out.mono.size());
    // Found where it should be, by a window in its middle.
    const std::int64_t window = std::min<std::int64_t>(n, 2048);
    const auto placed = test::locate_clip(in.mono, out.mono, want.first, 4096,
                                          static_cast<std::size_t>((n - window) / 2),
                                          static_cast<std::size_t>(window));
    EXPECT_EQ(placed.offset, want.first) << "the clip's samples sit elsewhere in the input";
    const auto edge = static_cast<std::size_t>(in.sample_rate / 20);
    const auto size = static_cast<std::size_t>(n);
    const std::size_t head_end = std::min(edge, size);
    const std::size_t tail_start = size > edge ? size - edge : 0;
    const double body = test::peak_difference(in.mono, out.mono, want.first, head_end, tail_start);
    const double head = test::peak_difference(in.mono, out.mono, want.first, 0, head_end);
    const double tail = test::peak_difference(in.mono, out.mono, want.first, tail_start, size);
    EXPECT_LE(head, body + kEdgeMargin) << "first 50 ms (body " << body << ")";
    EXPECT_LE(tail, body + kEdgeMargin) << "last 50 ms (body " << body << ")";
}

enum class Edge { OnBoundary, InsidePacket, InsideFirst, InsideLast, ShortEarly, ShortLate };

const char* edge_name(Edge e) {
    switch (e) {
        case Edge::OnBoundary:
            return "OnPacketBoundaries";
        case Edge::InsidePacket:
            return "InsidePackets";
        case Edge::InsideFirst:
            return "StartInsideFirstPacket";
        case Edge::InsideLast:
            return "EndInsideLastPacket";
        case Edge::ShortEarly:
            return "ShorterThanAPacket";
        case Edge::ShortLate:
            return "ShorterThanAPacketLateInIt";
    }
    return "?";
}

// The clip [start, end) an edge asks for, from the input's packets.
Decoded clip_for(Edge edge, const std::vector<Span>& packets, std::int64_t decoded, int rate) {
    const Span& at2 = packets[holding(packets, 2 * rate)];
    const Span& at4 = packets[holding(packets, 4 * rate)];
    const Span& first = packets[holding(packets, 0)];
    const Span& last = packets.back();
    // A packet of at least 256 samples near 3 s, for the clips inside one.
    std::size_t k = holding(packets, 3 * rate);
    while (packets[k].count < 256) ++k;
    const Span& mid = packets[k];
    switch (edge) {
        case Edge::OnBoundary:
            return {at2.first, at4.first};
        case Edge::InsidePacket:
            return {at2.first + at2.count / 3, at4.first + at4.count / 2};
        case Edge::InsideFirst: {
            const std::int64_t from = std::max<std::int64_t>(first.first, 0);
            return {from + (first.end() - from) / 2, rate};
        }
        case Edge::InsideLast:
            return {decoded - rate, last.first + (std::min(last.end(), decoded) - last.first) / 2};
        case Edge::ShortEarly:
            return {mid.first + mid.count / 8, mid.first + mid.count * 5 / 8};
        case Edge::ShortLate:
            return {mid.first + mid.count * 5 / 8, mid.first + mid.count * 7 / 8};
    }
    return {0, rate};
}

struct EdgeCase {
    Format format;
    Edge edge;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.format.name << " " << edge_name(c.edge);
}

class OggM4aExactCut : public testing::TestWithParam<EdgeCase> {};

TEST_P(OggM4aExactCut, DecodesTheAskedSamples) {
    const EdgeCase c = GetParam();
    const std::string in = input_of(c.format);
    const test::DecodedAudio input = test::decode_audio(in, true);
    ASSERT_TRUE(input.ok);
    const std::vector<Span> packets = packets_of(in, c.format.rate);
    ASSERT_GT(packets.size(), 10u);
    const Decoded asked = clip_for(c.edge, packets, input.samples, c.format.rate);
    ASSERT_LT(asked.first, asked.end);

    test::TempDir dir;
    std::string out;
    auto job = std::make_unique<ConversionJob>();
    ASSERT_EQ(fill_cut_job(*job, {in, 0, 1000, dir.path().string(), ""}, out), FillResult::Ok);
    // The clip to the sample (the window and the command line give whole
    // milliseconds; the engine takes seconds).
    job->clip_start[0] = static_cast<double>(asked.first) / c.format.rate;
    job->clip_end[0] = static_cast<double>(asked.end) / c.format.rate;
    job->clip_length[0] = static_cast<double>(asked.end - asked.first) / c.format.rate;
    prepare_start(*job);
    ASSERT_EQ(run_conversion(*job), 0);
    ASSERT_EQ(job->read_status(0), kStatusDone) << failure_sentence(job->failure[0]);

    expect_clip_is(input, job->output_paths[0],
                   expected_decode(c.format.kind, packets, asked.first, asked.end),
                   "clip [" + std::to_string(asked.first) + ", " + std::to_string(asked.end) + ")");
}

std::vector<EdgeCase> all_cases() {
    std::vector<EdgeCase> out;
    for (const Format& f : {kAac, kOpus, kVorbis})
        for (Edge e : {Edge::OnBoundary, Edge::InsidePacket, Edge::InsideFirst, Edge::InsideLast,
                       Edge::ShortEarly, Edge::ShortLate})
            out.push_back({f, e});
    return out;
}

std::string case_name(const testing::TestParamInfo<EdgeCase>& info) {
    const std::string n = info.param.format.name;
    return n.substr(n.rfind('.') + 1) + "_" + edge_name(info.param.edge);
}

INSTANTIATE_TEST_SUITE_P(OggAndM4a, OggM4aExactCut, testing::ValuesIn(all_cases()), case_name);

// The header states the asked length where the format carries it: the Opus
// pre-skip and last granule position, the MP4 edit list (in samples), the
// Vorbis first and last granule positions.
class OggM4aExactHeader : public testing::TestWithParam<Format> {};

TEST_P(OggM4aExactHeader, StatesTheAskedLength) {
    const Format f = GetParam();
    const std::string in = input_of(f);
    test::TempDir dir;
    std::string out;
    auto job = std::make_unique<ConversionJob>();
    ASSERT_EQ(fill_cut_job(*job, {in, 1234, 4321, dir.path().string(), ""}, out), FillResult::Ok);
    prepare_start(*job);
    ASSERT_EQ(run_conversion(*job), 0);
    const ProbeResult probed = probe(job->output_paths[0]);
    ASSERT_EQ(probed.code, 0);
    EXPECT_EQ(std::llround(probed.duration_us * 1e-6 * f.rate), std::llround(3.087 * f.rate));
}

INSTANTIATE_TEST_SUITE_P(OggAndM4a, OggM4aExactHeader, testing::Values(kAac, kOpus, kVorbis),
                         [](const testing::TestParamInfo<Format>& info) {
                             const std::string n = info.param.name;
                             return n.substr(n.rfind('.') + 1);
                         });

// Split parts tile the input: their decoded samples end to end are the
// input's, none lost or doubled, and no seam differs from the input there
// by more than the parts' bodies do. Points inside packets, one on a packet
// boundary, and a part shorter than 50 ms.
class OggM4aExactSplit : public testing::TestWithParam<Format> {};

TEST_P(OggM4aExactSplit, PartsTileTheInput) {
    const Format f = GetParam();
    const std::string in = input_of(f);
    const test::DecodedAudio input = test::decode_audio(in, true);
    ASSERT_TRUE(input.ok);
    const std::vector<Span> packets = packets_of(in, f.rate);
    const double boundary =
        static_cast<double>(packets[holding(packets, 4 * f.rate)].first) / f.rate;
    test::TempDir dir;
    SplitJob job;
    job.input_path = in;
    job.input_title = "x";
    job.output_folder = dir.path().string();
    job.extension = path_extension(in);
    job.parts = parts_at_times({0.7311, 2.0, 2.04, boundary}, 6.0).parts;
    job.reset_parts();
    ASSERT_EQ(run_split(job), 0) << failure_sentence(job.failure);

    std::vector<float> joined;
    std::vector<std::size_t> seams;
    for (std::size_t k = 0; k < job.parts.size(); ++k) {
        ASSERT_EQ(job.part_status[k].load(), kStatusDone) << k;
        const test::DecodedAudio part = test::decode_audio(job.output_paths[k], true);
        ASSERT_TRUE(part.ok) << job.output_paths[k];
        if (k > 0) seams.push_back(joined.size());
        joined.insert(joined.end(), part.mono.begin(), part.mono.end());
    }
    ASSERT_EQ(static_cast<std::int64_t>(joined.size()), input.samples);
    const auto edge = static_cast<std::size_t>(f.rate / 20);
    double seam_peak = 0;
    for (std::size_t seam : seams)
        seam_peak =
            std::max(seam_peak, test::peak_difference(input.mono, joined, 0,
                                                      seam > edge ? seam - edge : 0, seam + edge));
    const double whole = test::peak_difference(input.mono, joined, 0, 0, joined.size());
    EXPECT_LE(seam_peak, kEdgeMargin) << "whole " << whole;
    EXPECT_LE(whole, kEdgeMargin);
}

INSTANTIATE_TEST_SUITE_P(OggAndM4a, OggM4aExactSplit, testing::Values(kAac, kOpus, kVorbis),
                         [](const testing::TestParamInfo<Format>& info) {
                             const std::string n = info.param.name;
                             return n.substr(n.rfind('.') + 1);
                         });

// A chained Ogg file (two files one after the other) restarts its times
// with its second stream: a copy cut and a split refuse it, naming the
// cause, and write nothing.
TEST(OggM4aExactCut, ChainedOggIsRefused) {
    const std::string a = fixture(
        "chain-a.ogg", {"-f", "lavfi", "-i", "sine=f=300:d=3", "-ac", "2", "-c:a", "libvorbis"});
    const std::string b = fixture(
        "chain-b.ogg", {"-f", "lavfi", "-i", "sine=f=600:d=3", "-ac", "2", "-c:a", "libvorbis"});
    test::TempDir dir;
    const std::string chained = dir.file("chained.ogg");
    test::write_file(chained, test::read_file(a) + test::read_file(b));
    test::TempDir out;

    std::string clip;
    auto job = std::make_unique<ConversionJob>();
    ASSERT_EQ(fill_cut_job(*job, {chained, 1000, 2000, out.path().string(), ""}, clip),
              FillResult::Ok);
    prepare_start(*job);
    EXPECT_NE(run_conversion(*job), 0);
    EXPECT_EQ(job->read_status(0), kStatusFailed);
    EXPECT_EQ(job->failure[0].error, kErrorChainedOgg);
    EXPECT_NE(failure_sentence(job->failure[0]).find("chains Ogg streams"), std::string::npos);

    SplitJob split;
    split.input_path = chained;
    split.input_title = "chained";
    split.output_folder = out.path().string();
    split.extension = ".ogg";
    split.parts = parts_at_times({1.5}, 3.0).parts;
    split.reset_parts();
    EXPECT_EQ(run_split(split), kConversionFailed);
    EXPECT_EQ(split.failure.error, kErrorChainedOgg);
    EXPECT_TRUE(test::names_in(out.path()).empty());
}

}  // namespace
