// A re-encoding merge of rows with their own start and end, judged by the
// decoded audio: the output decodes to the rows' stretches of their inputs'
// decoded samples, one after the other, each trimmed to the sample. A
// lossless output holds those samples themselves (up to the rounding of a
// lossy input's float samples to 16 bits); a lossy one is as long and has
// each row's first and last 50 ms and its body where the stretches put them.
//
// Everything runs at 48 kHz, the one rate every output format takes, so no
// resampler stands between the rows and the output.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

constexpr int kRate = 48000;
constexpr double kSeconds = 4.0;

struct Source {
    const char* name;  // fixture file name
    std::vector<std::string> codec;
    bool lossless;
};

const Source kSources[] = {
    {"rows-in.wav", {"-c:a", "pcm_s16le"}, true},
    {"rows-in.flac", {"-c:a", "flac", "-sample_fmt", "s16"}, true},
    {"rows-in.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, false},
};

struct Output {
    OutputFormatId format;
    const char* name;
    bool lossless;
    // How many samples the decoded output may run past the rows' total:
    // FFmpeg decodes an m4a's last AAC packet whole, whatever its edit list
    // says of the end (at most one frame less one sample).
    std::int64_t allowed_overrun;
};

const Output kOutputs[] = {
    {OutputFormatId::Wav, "wav", true, 0},    {OutputFormatId::Flac, "flac", true, 0},
    {OutputFormatId::Mp3, "mp3", false, 0},   {OutputFormatId::M4a, "m4a", false, 1023},
    {OutputFormatId::Opus, "opus", false, 0},
};

// An input made once per test program, with where its packets begin on the
// decoded time line (the first decoded sample is 0).
using Input = test::DecodedInput;

const Input& input_of(const Source& s) {
    static std::map<std::string, Input> made;
    auto it = made.find(s.name);
    if (it != made.end()) return it->second;
    std::vector<std::string> args = {"-f",
                                     "lavfi",
                                     "-i",
                                     "anoisesrc=d=" + std::to_string(kSeconds) +
                                         ":c=pink:a=0.4:r=" + std::to_string(kRate) + ":s=11",
                                     "-ac",
                                     "2"};
    args.insert(args.end(), s.codec.begin(), s.codec.end());
    return made.emplace(s.name, test::decode_input(fixture(s.name, args), kRate)).first->second;
}

// A row in decoded samples of its input: [first, end).
struct Row {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool whole = false;  // given as a launch gives a whole file: 0 to its length in ms
};

// Out of order, edges inside packets and on their starts, one row to the
// file's end and one of the whole file.
std::vector<Row> rows_for(const Input& in) {
    const auto& p = in.packets;
    const std::size_t n = p.size();
    const std::int64_t inside = std::max<std::int64_t>(in.packet_samples / 3, 1) + 7;
    const std::int64_t total = in.audio.samples;
    return {
        {p[n * 4 / 10] + inside, p[n * 6 / 10] + 2 * inside + 1, false},
        {p[n / 10] + inside, p[n * 3 / 10], false},
        {p[n * 7 / 10], p[n * 8 / 10] + inside, false},
        {p[n * 8 / 10] + inside, total, false},
        {0, total, true},
    };
}

std::string merge_rows(const Input& in, const std::vector<Row>& rows, OutputFormatId format,
                       const std::string& folder) {
    auto job = std::make_unique<ConversionJob>();
    std::vector<MergeItem> items;
    const int length_ms = static_cast<int>(in.audio.samples * 1000 / kRate);
    for (const Row& r : rows)
        items.push_back(
            {in.path, r.whole ? 0 : static_cast<int>(r.first * 1000 / kRate), length_ms});
    EncodeParams params;
    params.format = format;
    params.bit_rate = 192000;
    params.sample_rate = kRate;
    params.channels = 2;
    std::string out;
    EXPECT_EQ(fill_merge_job(*job, items, folder, output_format(format).extension, params, out),
              FillResult::Ok);
    // Times to the sample; a row to the file's end keeps the length in
    // whole milliseconds that a launch gives it.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].whole) continue;
        job->clip_start[k] = static_cast<double>(rows[k].first) / kRate;
        if (rows[k].end < in.audio.samples)
            job->clip_end[k] = static_cast<double>(rows[k].end) / kRate;
    }
    prepare_start(*job);
    EXPECT_EQ(run_conversion(*job), 0);
    const auto last = static_cast<int>(rows.size()) - 1;
    EXPECT_EQ(job->read_status(last), kStatusDone)
        << failure_sentence(job->failure[static_cast<std::size_t>(last)]);
    return job->output_paths[0];
}

// Rounding a float sample to 16 bits moves it by half a step at most.
constexpr double kSixteenBitStep = 1.0 / 32768;

struct Case {
    const Source* source;
    const Output* output;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.source->name << " to " << c.output->name; }

class ReencodeMergeRows : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(ReencodeMergeRows, OutputIsTheRowsStretchesEndToEnd) {
    const Case c = GetParam();
    const Input& in = input_of(*c.source);
    ASSERT_TRUE(in.audio.ok);
    ASSERT_GT(in.packets.size(), 20u);
    const std::vector<Row> rows = rows_for(in);
    std::vector<float> expected;
    std::vector<std::int64_t> row_at;  // where each row begins in the output
    for (const Row& r : rows) {
        ASSERT_LT(r.first, r.end);
        row_at.push_back(static_cast<std::int64_t>(expected.size()));
        expected.insert(expected.end(), in.audio.mono.begin() + r.first,
                        in.audio.mono.begin() + r.end);
    }
    const auto total = static_cast<std::int64_t>(expected.size());
    test::TempDir dir;
    const std::string out = merge_rows(in, rows, c.output->format, dir.path().string());
    const auto merged = test::decode_audio(out, true);
    ASSERT_TRUE(merged.ok);
    EXPECT_EQ(merged.sample_rate, kRate);
    EXPECT_GE(merged.samples, total) << "length";
    EXPECT_LE(merged.samples, total + c.output->allowed_overrun) << "length";
    if (c.output->lossless) {
        const double allowed = c.source->lossless ? 0.0 : kSixteenBitStep;
        EXPECT_LE(test::peak_difference(expected, merged.mono, 0, 0, expected.size()), allowed)
            << "samples";
        return;
    }
    // Each row's first 50 ms, a body of a tenth of a second and last 50 ms
    // lie at the row's place; noise does not repeat, so a window has one
    // place within two frames either way.
    const std::int64_t search = 2 * 1152;
    const auto edge = static_cast<std::size_t>(kRate / 20);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k + 1));
        const auto from = static_cast<std::size_t>(row_at[k]);
        const auto length = static_cast<std::size_t>(rows[k].end - rows[k].first);
        ASSERT_GT(length, 3 * edge);
        const std::size_t windows[][2] = {
            {from, edge}, {from + length / 2 - edge, 2 * edge}, {from + length - edge, edge}};
        for (const auto& w : windows) {
            const auto place = test::locate_clip(expected, merged.mono, 0, search, w[0], w[1]);
            EXPECT_EQ(place.offset, 0) << "window at output sample " << w[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, ReencodeMergeRows, testing::ValuesIn([] {
                             std::vector<Case> cases;
                             for (const Source& s : kSources)
                                 for (const Output& o : kOutputs) cases.push_back({&s, &o});
                             return cases;
                         }()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.source->name;
                             return n.substr(n.rfind('.') + 1) + "_to_" + info.param.output->name;
                         });

// A row that starts at or past its file's end holds nothing to merge: the
// merge fails on that row and leaves no output.
TEST(ReencodeMergeRowsRefused, StartPastTheFileEnd) {
    const Input& in = input_of(kSources[0]);
    ASSERT_TRUE(in.audio.ok);
    test::TempDir dir;
    auto job = std::make_unique<ConversionJob>();
    const int length_ms = static_cast<int>(in.audio.samples * 1000 / kRate);
    const std::vector<MergeItem> items{{in.path, 0, length_ms},
                                       {in.path, length_ms + 500, length_ms + 900}};
    std::string out;
    ASSERT_EQ(fill_merge_job(*job, items, dir.path().string(), ".wav",
                             EncodeParams{128000, kRate, 2, OutputFormatId::Wav}, out),
              FillResult::Ok);
    prepare_start(*job);
    EXPECT_EQ(run_conversion(*job), kConversionFailed);
    EXPECT_EQ(job->read_status(1), kStatusFailed);
    EXPECT_EQ(job->failure[1].error, kErrorStartPastEnd);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Whole files as the merge list gives them (from 0 to the length the probe
// reads, in whole milliseconds) stay whole: an Opus file, whose heard length
// leaves out its pre-skip that the container's length counts, keeps its last
// samples, and an MP3 its own.
TEST(ReencodeMergeRowsWhole, FilesGivenToTheirProbedLengthKeepEverySample) {
    const std::string opus =
        fixture("rows-whole.opus", {"-f", "lavfi", "-i", "anoisesrc=d=2.0005:c=pink:r=48000:s=5",
                                    "-ac", "2", "-c:a", "libopus", "-b:a", "128k"});
    const Input& mp3 = input_of(kSources[2]);
    std::vector<MergeItem> items;
    std::vector<float> expected;
    for (const std::string& path : {opus, mp3.path}) {
        const ProbeResult probed = probe(path);
        ASSERT_TRUE(probed.accepted()) << path;
        items.push_back({path, 0, static_cast<int>(probed.duration_us / 1000)});
        const auto audio = test::decode_audio(path, true);
        ASSERT_TRUE(audio.ok);
        expected.insert(expected.end(), audio.mono.begin(), audio.mono.end());
    }
    test::TempDir dir;
    auto job = std::make_unique<ConversionJob>();
    std::string out;
    ASSERT_EQ(fill_merge_job(*job, items, dir.path().string(), ".wav",
                             EncodeParams{128000, kRate, 2, OutputFormatId::Wav}, out),
              FillResult::Ok);
    prepare_start(*job);
    ASSERT_EQ(run_conversion(*job), 0);
    ASSERT_EQ(job->read_status(1), kStatusDone) << failure_sentence(job->failure[1]);
    const auto merged = test::decode_audio(job->output_paths[0], true);
    ASSERT_TRUE(merged.ok);
    EXPECT_EQ(merged.samples, static_cast<std::int64_t>(expected.size()));
    EXPECT_LE(test::peak_difference(expected, merged.mono, 0, 0, expected.size()), kSixteenBitStep);
}
