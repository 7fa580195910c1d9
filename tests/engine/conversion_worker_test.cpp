/*
 * Runs whole conversions on short generated audio and judges them by the files they leave and the
 * state left in the job. Helpers build a ConversionJob through the fill functions and
 * prepare_start, then run_conversion carries it out; the tests read its status, progress and
 * output path and decode the result. Where a test has to act or look in the middle of a run, it
 * passes ConversionHooks whose lambdas capture locals by reference, so those locals must outlive
 * the call. Copy cuts, re-encoding cuts and merges come first, then damaged input, extreme samples
 * and lost or full output folders.
 */
#include "engine/job/conversion_worker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/input/probe.h"
#include "engine/job/conversion_state.h"
#include "engine/job/launch_checks.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::fixture;
using test::tone_args;

namespace {

// The worker writes FFmpeg's descriptions of every file to FFmpeg's log.
const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

// Builds a job that copies packets without re-encoding. fill_cut_job has to come before
// prepare_start, and it puts the chosen output path in `output`. The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value; a refused request
// therefore still returns a job.
std::unique_ptr<ConversionJob> cut_job(const std::string& input, int start_ms, int end_ms,
                                       const std::string& folder, std::string& output,
                                       const std::string& extension = "") {
    auto job = std::make_unique<ConversionJob>();
    CutRequest r{input, start_ms, end_ms, folder, extension};
    EXPECT_EQ(fill_cut_job(*job, r, output), FillResult::Ok);
    prepare_start(*job);
    return job;
}

std::unique_ptr<ConversionJob> reencode_job(const std::string& input, int start_ms, int end_ms,
                                            const std::string& folder, const EncodeParams& params,
                                            std::string& output) {
    auto job = std::make_unique<ConversionJob>();
    CutRequest r{input, start_ms, end_ms, folder, ""};
    EXPECT_EQ(fill_reencode_cut_job(*job, r, params, output), FillResult::Ok);
    prepare_start(*job);
    return job;
}

// Takes each input from 0 to its probed length, so a merge covers whole files. The length is cut
// down to whole milliseconds: 3,000,000 us becomes 3000, and a fraction of a millisecond at the
// end is dropped. The output is MP3 whatever the inputs are.
std::unique_ptr<ConversionJob> merge_job(const std::vector<std::string>& inputs,
                                         const std::string& folder, const EncodeParams& params,
                                         std::string& output) {
    auto job = std::make_unique<ConversionJob>();
    std::vector<MergeItem> items;
    for (const auto& in : inputs) {
        const ProbeResult probed = probe(in);
        EXPECT_EQ(probed.code, 0) << in;
        items.push_back({in, 0, static_cast<int>(probed.duration_us / 1000)});
    }
    EXPECT_EQ(fill_merge_job(*job, items, folder, ".mp3", params, output), FillResult::Ok);
    prepare_start(*job);
    return job;
}

// Tests that share a fixture name, such as worker-3s.wav, pass the same length, rate and channels.
// Keep it so, or one name would stand for two different sounds.
std::string tone(const std::string& name, double seconds, int rate, int channels,
                 const std::string& codec = "", const std::string& extra = "") {
    return fixture(name, tone_args(440, seconds, rate, channels, codec, extra));
}

// lstat does not follow links, so a dangling link left at the path still counts as existing. Any
// lstat error reads as absent.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Counts the direct entries of the folder, whatever their names, so a leftover temporary file
// shows up as well as an output.
std::size_t file_count(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// Reads a big-endian unsigned number of `bytes` bytes at `at`.
std::uint64_t be(const std::string& s, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended, which would set all the
    // higher bits of v. The bytes 00 00 01 80 give 384. The caller must make sure that `at +
    // bytes` lies within the string.
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

}  // namespace

TEST(CopyCut, Mp3From10To20StartsAtZeroAndHoldsExactlyTheClip) {
    const std::string in = tone("worker-30s.mp3", 30, 44100, 2, "", "-b:a 192k");
    const std::string before = test::read_file(in);
    test::TempDir dir;
    std::string out;
    auto job = cut_job(in, 10000, 20000, dir.path().string(), out);
    EXPECT_EQ(out, dir.file("worker-30s.mp3"));

    ConversionState state;
    ASSERT_EQ(run_conversion(*job, state), 0);
    EXPECT_EQ(job->read_status(0), kStatusDone);
    // The current input ends one past the last, so a finished job of one input reads 1. A failed
    // run stays on the input that failed.
    EXPECT_EQ(job->read_current_input(), 1);
    EXPECT_EQ(job->progress_percent.load(), 100);

    const auto packets = test::read_packets(out);
    ASSERT_TRUE(packets.opened);
    ASSERT_GE(packets.packets.size(), 3u);
    EXPECT_NEAR(packets.packets.front().pts_s, 0.0, 1e-9);
    // The frames before the start its first frame leans on and the frame
    // holding the end are kept; the Info frame's delay and padding leave
    // exactly 10 s to decode.
    const auto& p = packets.packets;
    EXPECT_GE(p.back().pts_s + p.back().duration_s, 10.0);
    // 10 s at 44100 Hz is 441000 samples, with no tolerance: one MP3 frame too many or too few
    // would be off by 1152.
    EXPECT_EQ(test::decode_audio(out).samples, 441000);
    // The Xing/Info frame counts exactly the frames the demuxer reads.
    const std::string bytes = test::read_file(out);
    // Encoders write the tag as "Xing" or as "Info", commonly the latter for constant bit rate,
    // with the same layout after it.
    std::size_t tag = bytes.find("Xing");
    if (tag == std::string::npos) tag = bytes.find("Info");
    ASSERT_NE(tag, std::string::npos);
    // The four bytes after the tag are flags; bit 0 says that the frame count follows. Without
    // that bit, the number at tag + 8 would be some other field.
    ASSERT_TRUE(be(bytes, tag + 4, 4) & 1) << "no frame count in the Xing frame";
    EXPECT_EQ(be(bytes, tag + 8, 4), p.size());
    EXPECT_EQ(test::read_file(in), before) << "the input was modified";
}

TEST(CopyCut, ContainerStartTimeShiftsTheSeek) {
    // The offset makes the file's own timestamps begin at 1.5 s, so 10 s into the audio is stamped
    // 11.5 s. A cut that ignored this would seek 1.5 s too early.
    const std::string in =
        fixture("worker-offset.mka", {"-f", "lavfi", "-i", "sine=f=440:d=20:sample_rate=44100",
                                      "-c:a", "flac", "-output_ts_offset", "1.5"});
    test::TempDir dir;
    std::string out;
    auto job = cut_job(in, 10000, 12000, dir.path().string(), out);
    std::int64_t seek_us = 0;
    ConversionHooks hooks;
    // The third argument is the seek target in microseconds, here about 11,500,000. It is kept in
    // a local so that it can be checked after the run.
    hooks.input_ready = [&](int, bool, std::int64_t target) { seek_us = target; };
    ConversionState state;
    ASSERT_EQ(run_conversion(*job, state, &hooks), 0);
    EXPECT_NEAR(state.input_start_offset, 1.5, 1e-3);
    // The run moves clip_start onto the file's timeline: 10 s asked for plus the 1.5 s offset.
    EXPECT_NEAR(job->clip_start[0], 11.5, 1e-3);
    EXPECT_NEAR(seek_us, 11500000, 1000);
    const auto packets = test::read_packets(out);
    ASSERT_TRUE(packets.opened);
    EXPECT_NEAR(packets.packets.front().pts_s, 0.0, 1e-3);
}

// Every container a copy cut is asked for most: the file opens, decodes, and
// the length its header reports is the clip's within the two packets the seek
// and the end rule allow.
struct FormatCase {
    // The fixture's file name; its extension picks the container and also becomes the test's name
    // suffix.
    const char* name;
    const char* codec;
};

// gtest finds this by argument lookup and prints the file name in a failure; without it the
// parameter would be shown as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class CopyCutFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(CopyCutFormat, OutputIsValidAndHoldsTheClip) {
    const FormatCase c = GetParam();
    const std::string in = tone(c.name, 8, 48000, 2, c.codec);
    const std::string before = test::read_file(in);
    test::TempDir dir;
    std::string out;
    auto job = cut_job(in, 2000, 6000, dir.path().string(), out);
    ASSERT_EQ(run_conversion(*job), 0);
    ASSERT_EQ(job->read_status(0), kStatusDone);

    const auto packets = test::read_packets(out);
    ASSERT_TRUE(packets.opened);
    const ProbeResult probed = probe(out);
    EXPECT_TRUE(probed.accepted()) << "probe result " << probed.code;
    const double header_s = probed.duration_us / 1e6;
    // Two of the longest packets plus 2 ms for rounding. With 1152-sample MP3 frames at 48 kHz, 24
    // ms each, that is 0.050 s.
    const double slack = 2 * packets.max_packet_s + 0.002;
    // An MP3's header counts every frame, those its Info frame's delay and
    // padding (up to 4095 samples each) drop included.
    const bool mp3 = std::string(c.name).ends_with(".mp3");
    // Only the upper bound is widened, by 2 * 4095 / 48000, about 0.171 s, because delay and
    // padding can only make the header's length longer. The decoded length below gets no such
    // allowance.
    const double header_slack = slack + (mp3 ? 2 * 4095.0 / 48000 : 0.0);
    EXPECT_GE(header_s, 4.0 - slack) << "header duration " << header_s;
    EXPECT_LE(header_s, 4.0 + header_slack) << "header duration " << header_s;
    const auto audio = test::decode_audio(out);
    ASSERT_TRUE(audio.ok);
    EXPECT_NEAR(double(audio.samples) / audio.sample_rate, 4.0, slack);
    EXPECT_EQ(test::read_file(in), before) << "the input was modified";
}

INSTANTIATE_TEST_SUITE_P(
    CommonFormats, CopyCutFormat,
    testing::Values(FormatCase{"worker-fmt.mp3", ""}, FormatCase{"worker-fmt.aac", ""},
                    FormatCase{"worker-fmt.m4a", ""}, FormatCase{"worker-fmt.flac", ""},
                    FormatCase{"worker-fmt.wav", ""}, FormatCase{"worker-fmt.ogg", "libvorbis"},
                    FormatCase{"worker-fmt.opus", ""}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        // gtest needs suffixes that are unique and made of letters, digits or underscores, so
        // "worker-fmt.mp3" becomes "mp3". A second entry with the same extension would clash.
        std::string n = info.param.name;
        return n.substr(n.rfind('.') + 1);
    });

TEST(CopyCut, FlacStreamHeaderCountsTheClip) {
    const std::string in = tone("worker-streaminfo.flac", 12, 44100, 2);
    test::TempDir dir;
    std::string out;
    auto job = cut_job(in, 3000, 7000, dir.path().string(), out);
    ASSERT_EQ(run_conversion(*job), 0);
    const std::string bytes = test::read_file(out);
    // 4 bytes of marker, 4 of block header and 34 of STREAMINFO make 42, so the reads below stay
    // within the string.
    ASSERT_GE(bytes.size(), 42u);
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    // STREAMINFO starts at byte 8. Its bytes 13 to 17 are 40 bits, of which the top four belong to
    // the bits-per-sample field, so the mask drops them and keeps the sample total.
    const std::uint64_t total = be(bytes, 8 + 13, 5) & 0xFFFFFFFFFULL;  // 36 bits
    const auto audio = test::decode_audio(out);
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(total, static_cast<std::uint64_t>(audio.samples));
    EXPECT_LT(total, 12u * 44100u);
    // The MD5 of the decoded audio fills the last 16 bytes of STREAMINFO, and zeros mean it was
    // not computed. The input's sum would not match a part of the audio, and a checking decoder
    // would report an error.
    EXPECT_EQ(bytes.substr(8 + 18, 16), std::string(16, '\0')) << "the input's checksum was kept";
}

// Filling the job accepts the odd extension; the refusal comes from the run, before a packet is
// read and with nothing left in the folder.
TEST(CopyCut, UnknownOutputExtensionFailsAtOnce) {
    const std::string in = tone("worker-ext.mp3", 3, 44100, 2);
    test::TempDir dir;
    std::string out;
    auto job = cut_job(in, 0, 1000, dir.path().string(), out, ".zzzq");
    bool packet_read = false;
    ConversionHooks hooks;
    hooks.packet_read = [&](int) { packet_read = true; };
    EXPECT_EQ(run_conversion(*job, &hooks), -1);
    EXPECT_EQ(job->read_status(0), kStatusFailed);
    EXPECT_EQ(job->read_current_input(), 0);
    EXPECT_FALSE(packet_read);
    EXPECT_EQ(file_count(dir.path()), 0u);
}

TEST(CopyCut, NeverReplacesAnExistingOutput) {
    const std::string in = tone("worker-exists.mp3", 3, 44100, 2);
    test::TempDir dir;
    std::string out;
    auto job = cut_job(in, 0, 1000, dir.path().string(), out);
    test::write_file(out, "user data");  // appears after the name was chosen
    // The output takes the next free name instead.
    EXPECT_EQ(run_conversion(*job), 0);
    EXPECT_EQ(job->read_status(0), kStatusDone);
    EXPECT_EQ(test::read_file(out), "user data");
    // The job's output_paths entry follows the rename while `out` still holds the name first
    // chosen, so after a run the real path must be read from the job.
    EXPECT_EQ(job->output_paths[0], dir.file("worker-exists(0).mp3"));
    EXPECT_TRUE(test::decode_audio(job->output_paths[0]).ok);
    EXPECT_EQ(file_count(dir.path()), 2u) << "no temporary file is left";
}

// A stopped copy cut returns 0 and keeps what it has written, but its input stays pending rather
// than done. The file must hold more than nothing and less than the full 264600 samples. A stopped
// merge, tested further down, removes its output instead.
TEST(CopyCut, StopKeepsAValidShorterFile) {
    const std::string in = tone("worker-stop-cut.wav", 6, 44100, 2);
    test::TempDir dir;
    std::string out;
    auto job = cut_job(in, 0, 6000, dir.path().string(), out);
    int packets = 0;
    ConversionHooks hooks;
    hooks.packet_read = [&](int) {
        if (++packets == 20) job->stop_requested.store(1);
    };
    EXPECT_EQ(run_conversion(*job, &hooks), 0);
    EXPECT_EQ(job->read_status(0), kStatusPending);
    const auto audio = test::decode_audio(out);
    ASSERT_TRUE(audio.ok);
    EXPECT_GT(audio.samples, 0);
    EXPECT_LT(audio.samples, 6 * 44100);
}

TEST(ReencodeCut, ResamplerOnlyWhenTheShapeDiffers) {
    const std::string in = tone("worker-48k.mp3", 4, 48000, 2);
    struct Case {
        int rate;
        bool resampler;
    };
    for (const Case c : {Case{44100, true}, Case{48000, false}}) {
        SCOPED_TRACE(c.rate);
        test::TempDir dir;
        std::string out;
        auto job = reencode_job(in, 1000, 3000, dir.path().string(), {128000, c.rate, 2}, out);
        EXPECT_EQ(out, dir.file("worker-48k.mp3"));
        // Starts as the opposite of what is expected, so the check below also fails if the hook is
        // not called at all.
        bool created = !c.resampler;
        ConversionHooks hooks;
        hooks.input_ready = [&](int, bool made, std::int64_t) { created = made; };
        ASSERT_EQ(run_conversion(*job, &hooks), 0);
        EXPECT_EQ(created, c.resampler);
        EXPECT_EQ(job->read_status(0), kStatusDone);
        const auto audio = test::decode_audio(out);
        ASSERT_TRUE(audio.ok);
        EXPECT_EQ(audio.sample_rate, c.rate);
        // The clip is cut to the sample; the first decoded frame may start
        // up to one decoder frame before the start point.
        EXPECT_GE(audio.samples, 2 * c.rate - 1);
        EXPECT_LE(audio.samples, 2 * c.rate + 1152);
    }
}

TEST(Merge, TotalSecondsAndProgressAgainstTheWhole) {
    const std::string a = tone("worker-3s.wav", 3, 44100, 2);
    const std::string b = tone("worker-5s.wav", 5, 44100, 2);
    test::TempDir dir;
    std::string out;
    auto job = merge_job({a, b}, dir.path().string(), {}, out);
    EXPECT_EQ(job->merge_total_seconds, 8);
    int max_first = 0;
    ConversionHooks hooks;
    // Keeps the highest progress seen while the first input is read. Three of eight seconds is 37
    // percent in whole numbers, so the bounds below are 39 and 32. Progress counted per input
    // would climb towards 100 here.
    hooks.packet_read = [&](int input) {
        if (input == 0) max_first = std::max(max_first, job->progress_percent.load());
    };
    ASSERT_EQ(run_conversion(*job, &hooks), 0);
    EXPECT_LE(max_first, 3 * 100 / 8 + 2);  // input 0 covers 3 of the 8 seconds
    EXPECT_GE(max_first, 3 * 100 / 8 - 5);
    EXPECT_EQ(job->progress_percent.load(), 100);
    // For a merge this is a running total: the second input alone is 5 s, and 8.0 includes the 3 s
    // before it.
    EXPECT_EQ(job->clip_length[1], 8.0);
    EXPECT_EQ(job->read_status(0), kStatusDone);
    EXPECT_EQ(job->read_status(1), kStatusDone);
    EXPECT_EQ(job->read_current_input(), 2);
}

TEST(Merge, JoinsEveryInputInFullWithoutGaps) {
    // Continuous tones of one frequency in three shapes: any lost tail or
    // inserted silence at a join shows as a quiet run or a short length.
    const std::string a = tone("worker-join-a.wav", 2, 48000, 1);
    const std::string b = tone("worker-join-b.flac", 3, 22050, 2);
    const std::string c = tone("worker-join-c.mp3", 2, 44100, 2);
    const std::vector<std::string> inputs{a, b, c};
    std::vector<std::string> before;
    for (const auto& in : inputs) before.push_back(test::read_file(in));
    test::TempDir dir;
    std::string out;
    auto job = merge_job(inputs, dir.path().string(), {128000, 44100, 2}, out);
    ASSERT_EQ(run_conversion(*job), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(job->read_status(i), kStatusDone) << i;

    std::int64_t expected = 0;
    for (const auto& in : inputs) {
        const auto d = test::decode_audio(in);
        ASSERT_TRUE(d.ok);
        // Scales each input's sample count to the output rate, multiplying first so that the
        // whole-number division loses less than one sample. The 3 s at 22050 Hz are 66150 samples
        // and count as 132300.
        expected += d.samples * 44100 / d.sample_rate;
    }
    const auto merged = test::decode_audio(out, true);
    ASSERT_TRUE(merged.ok);
    EXPECT_EQ(merged.sample_rate, 44100);
    EXPECT_EQ(merged.channels, 2);
    EXPECT_NEAR(double(merged.samples), double(expected), 2 * 1152.0)
        << "merged " << merged.samples << " samples, inputs " << expected;
    // A 440 Hz tone at 1/8 of full scale is below 1e-3 for well under a
    // sample around each zero crossing; 16 quiet samples in a row is a gap.
    const std::size_t edge = 4000;
    // Leaves about 91 ms out at each end, where an MP3 may be quiet without a gap at a join. The
    // size must be checked first, as the unsigned subtraction below would wrap round on a shorter
    // output.
    ASSERT_GT(merged.mono.size(), 2 * edge);
    EXPECT_LT(test::longest_quiet_run(merged.mono, edge, merged.mono.size() - edge, 1e-3f), 16u);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(test::read_file(inputs[i]), before[i]) << "input modified: " << inputs[i];
}

TEST(Merge, SixChannelsFailWhenTheEncoderOpens) {
    const std::string a = tone("worker-3s.wav", 3, 44100, 2);
    test::TempDir dir;
    std::string out;
    // MP3 holds at most two channels, yet filling the job accepts six. The failure comes from the
    // run, is charged to the first input and leaves the second pending.
    auto job = merge_job({a, a}, dir.path().string(), {128000, 44100, 6}, out);
    EXPECT_EQ(run_conversion(*job), -1);
    EXPECT_EQ(job->read_status(0), kStatusFailed);
    EXPECT_EQ(job->failure[0].step, FailureStep::Encode);
    EXPECT_EQ(job->failure[0].error, kErrorEncoderSettings);
    EXPECT_EQ(job->read_status(1), kStatusPending);
    EXPECT_EQ(job->read_current_input(), 0);
    EXPECT_EQ(file_count(dir.path()), 0u);
}

TEST(Merge, StopDuringFirstOfThreeEndsAtTheStartOfTheSecondAndRemovesTheOutput) {
    const std::string a = tone("worker-3s.wav", 3, 44100, 2);
    test::TempDir dir;
    std::string out;
    auto job = merge_job({a, a, a}, dir.path().string(), {}, out);
    std::vector<int> inputs_seen;
    ConversionHooks hooks;
    hooks.packet_read = [&](int input) {
        // Notes an input only when it differs from the last one noted, so a list of just {0} shows
        // that no packet of the second or third input was read.
        if (inputs_seen.empty() || inputs_seen.back() != input) inputs_seen.push_back(input);
        job->stop_requested.store(1);
    };
    EXPECT_EQ(run_conversion(*job, &hooks), 0);
    EXPECT_EQ(inputs_seen, std::vector<int>{0});
    // The step to the next input still happens after a stop, though the first input is left
    // pending and not done.
    EXPECT_EQ(job->read_current_input(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(job->read_status(i), kStatusPending) << i;
    EXPECT_FALSE(exists(out)) << "unfinished merge left behind: " << out;
}

// Damaged inputs end with a failure or a shorter valid file, never a crash
// or a hang; a failure leaves no output behind.
TEST(Worker, DamagedInputsEndCleanly) {
    test::TempDir src;
    const std::string mp3 = tone("worker-damage.mp3", 6, 44100, 2);
    const std::string flac = tone("worker-damage.flac", 6, 44100, 2);
    const std::string mp3_bytes = test::read_file(mp3);
    const std::string flac_bytes = test::read_file(flac);
    const std::string truncated = src.file("truncated.mp3");
    // About 2 s of the 6 s are left, so the clip from 1 s to 5 s starts inside the data and runs
    // past its end.
    test::write_file(truncated, mp3_bytes.substr(0, mp3_bytes.size() / 3));
    std::string noisy = flac_bytes;
    // Overwrites every seventh byte between a third and half of the file. The header and first
    // frames stay intact, so the file opens and the damage is met while reading. The values depend
    // only on i, so each run sees the same damage.
    for (std::size_t i = noisy.size() / 3; i < noisy.size() / 2; i += 7) noisy[i] = char(i * 131);
    const std::string corrupt = src.file("corrupt.flac");
    test::write_file(corrupt, noisy);
    const std::string garbage = src.file("garbage.mp3");
    test::write_file(garbage, std::string(4096, '\x5a'));

    struct Case {
        std::string input;
        bool reencode;
    };
    const Case cases[] = {
        {truncated, false}, {truncated, true}, {corrupt, false}, {corrupt, true}, {garbage, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + (c.reencode ? " re-encoded" : " copied"));
        test::TempDir dir;
        std::string out;
        auto job = c.reencode ? reencode_job(c.input, 1000, 5000, dir.path().string(), {}, out)
                              : cut_job(c.input, 1000, 5000, dir.path().string(), out);
        const int code = run_conversion(*job);
        const auto status = job->read_status(0);
        // Either outcome is accepted, but it has to be consistent: done means code 0 and an output
        // that can be probed, and anything else must be failed with no file left.
        if (status == kStatusDone) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(probe(out).code, 0);
        } else {
            EXPECT_EQ(status, kStatusFailed);
            EXPECT_FALSE(exists(out));
        }
    }
}

namespace {

// A 44.1 kHz stereo 32-bit float WAV of the given interleaved samples.
std::string float_wav(const std::vector<float>& interleaved) {
    // Writes the lowest byte first, as RIFF requires: 44100, which is 0xAC44, becomes 44 AC 00 00
    // in four bytes.
    auto le = [](std::uint32_t v, int bytes) {
        std::string b;
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
        return b;
    };
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(interleaved.size() * 4);
    // The header is 44 bytes and the RIFF size leaves out its own first 8, hence 36 plus the data.
    // Format 3 is IEEE float; two channels of 4 bytes make 8 bytes a frame and 44100 * 8 bytes a
    // second.
    std::string w = "RIFF" + le(36 + data_bytes, 4) + "WAVEfmt " + le(16, 4) + le(3, 2) + le(2, 2) +
                    le(44100, 4) + le(44100 * 8, 4) + le(8, 2) + le(32, 2) + "data" +
                    le(data_bytes, 4);
    // Copies the floats as they lie in memory, which matches WAV only on a little-endian machine.
    w.append(reinterpret_cast<const char*>(interleaved.data()), data_bytes);
    return w;
}

}  // namespace

TEST(Worker, SamplesFarBeyondFullScaleOrNotANumberAreEncoded) {
    // Damaged or hostile inputs decode to such samples; the MP3 encoder
    // library aborts the process on them unless they are tamed first.
    const std::string loud =
        fixture("worker-loud-f32.wav",
                {"-f", "lavfi", "-i", "anoisesrc=a=1:d=3:c=white:seed=7,volume=100000", "-ac", "2",
                 "-ar", "44100", "-c:a", "pcm_f32le"});
    test::TempDir src;
    std::vector<float> bad;
    for (int i = 0; i < 3 * 44100; ++i) {
        const float v = std::sin(i * 0.0627f);
        // Only the left channel is spoiled; the right stays a plain tone of about 440 Hz. The test
        // for 5 comes first, so i = 35 gives NaN, i = 7 infinity and i = 1 a sample scaled by a
        // million.
        const float odd = (i % 5 == 0)   ? std::numeric_limits<float>::quiet_NaN()
                          : (i % 7 == 0) ? std::numeric_limits<float>::infinity()
                                         : v * 1e6f;
        bad.push_back(odd);
        bad.push_back(v);
    }
    const std::string nan = src.file("nan.wav");
    test::write_file(nan, float_wav(bad));

    for (const std::string& in : {loud, nan}) {
        // 44100 keeps the input's rate and 22050 needs a conversion, so bad samples are tried both
        // with and without a change of rate.
        for (const int rate : {44100, 22050}) {
            SCOPED_TRACE(in + " at " + std::to_string(rate));
            test::TempDir dir;
            std::string out;
            auto job = reencode_job(in, 500, 2500, dir.path().string(), {32000, rate, 2}, out);
            ASSERT_EQ(run_conversion(*job), 0);
            const auto audio = test::decode_audio(out, true);
            ASSERT_TRUE(audio.ok);
            EXPECT_GE(audio.samples, 2 * rate - 1);
            for (const float s : audio.mono) ASSERT_TRUE(std::isfinite(s));
        }
    }
    test::TempDir dir;
    std::string out;
    // One output channel makes the merge mix the spoiled left channel with the right, a path the
    // stereo cuts above do not take.
    auto job = merge_job({loud, nan}, dir.path().string(), {32000, 44100, 1}, out);
    ASSERT_EQ(run_conversion(*job), 0);
    EXPECT_EQ(job->read_status(1), kStatusDone);
    EXPECT_TRUE(test::decode_audio(out).ok);
}

TEST(Worker, OutputFolderRemovedDuringTheJobIsAFailure) {
    const std::string in = tone("worker-vanish.wav", 6, 44100, 2);
    test::TempDir dir;
    const fs::path folder = dir.path() / "out";
    fs::create_directory(folder);
    std::string out;
    auto job = cut_job(in, 0, 5000, folder.string(), out);
    int packets = 0;
    ConversionHooks hooks;
    hooks.packet_read = [&](int) {
        // On Linux a file that is already open can still be written after its folder is gone, so
        // successful writes alone do not show that the output exists. The run has to end as a
        // failure all the same.
        if (++packets == 10) fs::remove_all(folder);
    };
    EXPECT_EQ(run_conversion(*job, &hooks), -1);
    EXPECT_EQ(job->read_status(0), kStatusFailed);
    EXPECT_EQ(job->read_current_input(), 0);
}

TEST(Worker, FullDiskIsAFailure) {
    test::TempDir dir;
    const fs::path small = dir.path() / "small";
    // Declared after `dir`, so it is destroyed before the temporary folder that holds its mount
    // point. Mounting needs rights a test machine may not give, hence the skip.
    test::MountedFolder mount(small, "size=64k");
    if (!mount.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    const std::string in = tone("worker-big.wav", 10, 44100, 2);  // about 1.7 MB
    for (const bool reencode : {false, true}) {
        SCOPED_TRACE(reencode ? "re-encoded" : "copied");
        std::string out;
        // The re-encoded output overflows the disk too: 320000 bits a second for 10 s is about 400
        // kB against 64 kB. Both rounds share the small disk, so a file left by the first would
        // take space from the second.
        auto job = reencode ? reencode_job(in, 0, 10000, small.string(), {320000, 44100, 2}, out)
                            : cut_job(in, 0, 10000, small.string(), out);
        EXPECT_LT(run_conversion(*job), 0);
        EXPECT_EQ(job->read_status(0), kStatusFailed);
        EXPECT_FALSE(exists(out));
    }
}
