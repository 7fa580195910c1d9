// What the worker records when a job fails (the step and the real error
// code), the names outputs take when other programs race for them, and the
// sentence the window and the command line show.

#include "engine/job/failure_cause.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "engine/output/output_naming.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::fixture;
using test::tone_args;

namespace {

// This initialiser runs before main, so libav is already quiet when the first test makes a
// conversion fail on purpose. The comma expression only supplies a value for the constant.
const int kQuietLog = (av_log_set_level(AV_LOG_QUIET), 0);

// Returns a job that is planned and prepared but not yet run, so a test can plan several jobs
// before running any, or pass its own hooks to run_conversion. The check inside is EXPECT because
// gtest's ASSERT macros return without a value and do not compile in a function that returns one.
std::unique_ptr<ConversionJob> cut(const std::string& input, int start_ms, int end_ms,
                                   const std::string& folder, bool reencode = false,
                                   const std::string& extension = "") {
    auto job = std::make_unique<ConversionJob>();
    CutRequest r{input, start_ms, end_ms, folder, extension};
    std::string out;
    // The three encoding numbers reach only the re-encoding branch; a plain cut ignores them.
    const FillResult filled = reencode ? fill_reencode_cut_job(*job, r, {128000, 44100, 2}, out)
                                       : fill_cut_job(*job, r, out);
    EXPECT_EQ(filled, FillResult::Ok);
    prepare_start(*job);
    return job;
}

}  // namespace

TEST(FailureCause, TheWorkerRecordsTheStepAndTheRealError) {
    test::TempDir dir;
    const std::string mp3 = fixture("cause-3s.mp3", tone_args(440, 3, 44100, 2));
    const std::string folder_input = dir.file("folder.mp3");
    // A directory with an audio extension: the error has to come from what the path really is, not
    // from how it is named.
    fs::create_directory(folder_input);
    const std::string fifo = dir.file("pipe.mp3");
    // Nothing ever writes to this pipe, and an ordinary blocking open for reading would wait for a
    // writer and hang the test. The job has to fail with kErrorNotRegularFile instead.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = (dir.path() / "out").string();
    // Outputs get a folder apart from the inputs, so the emptiness check after each case sees
    // nothing but what the job left behind.
    fs::create_directory(out);

    // format_refused is true only in the last two rows, where the requested extension is the
    // cause; a bad input or start point must leave it false.
    struct Case {
        const char* what;
        std::string input;
        int start_ms;
        bool reencode;
        std::string extension;
        FailureStep step;
        int error;
        bool format_refused;
    } cases[] = {
        {"missing input", dir.file("missing.mp3"), 0, false, "", FailureStep::Open, AVERROR(ENOENT),
         false},
        {"a folder", folder_input, 0, false, "", FailureStep::Open, AVERROR(EISDIR), false},
        {"a pipe", fifo, 0, false, "", FailureStep::Open, kErrorNotRegularFile, false},
        {"start past the end", mp3, 5000, false, "", FailureStep::Decode, kErrorStartPastEnd,
         false},
        {"start past the end, re-encoded", mp3, 5000, true, "", FailureStep::Decode,
         kErrorStartPastEnd, false},
        {"unknown extension", mp3, 0, false, ".zzzq", FailureStep::Write, kErrorNoContainer, true},
        {"container refuses the codec", mp3, 0, false, ".flac", FailureStep::Write,
         kErrorStreamsRefused, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case asks for one second. The rows starting at 5000 ask for 5000 to 6000 ms of a 3
        // second file, so they open it successfully and fail only at the Decode step.
        auto job = cut(c.input, c.start_ms, c.start_ms + 1000, out, c.reencode, c.extension);
        std::string hook_sentence;
        // Every expected error is nonzero, so a hook that is never called fails the comparison
        // below.
        int hook_code = 0;
        ConversionHooks hooks;
        hooks.failed = [&](int, const char* sentence, int code) {
            hook_sentence = sentence;
            hook_code = code;
        };
        run_conversion(*job, &hooks);
        EXPECT_EQ(job->read_status(0), kStatusFailed);
        const FailureCause& f = job->failure[0];
        EXPECT_EQ(f.step, c.step);
        EXPECT_EQ(f.error, c.error) << failure_sentence(f);
        EXPECT_EQ(f.format_refused, c.format_refused);
        EXPECT_EQ(hook_code, c.error);
        EXPECT_EQ(hook_sentence, failure_sentence(f));
        // A failed job must not leave a partial file. The folder is shared by all cases, so a
        // leftover would also fail the ones after it.
        EXPECT_TRUE(test::names_in(out).empty());
    }
}

TEST(FailureCause, WriteErrorsAreNamedAndNeverCalledTheContainersFault) {
    test::TempDir dir;
    // Ten seconds of stereo at 44100 Hz is 882,000 samples, so even at one byte each a copy cannot
    // fit in the 64 KiB mount.
    const std::string wav = fixture("cause-10s.wav", tone_args(440, 10, 44100, 2));
    const fs::path full = dir.path() / "full";
    // Both mounts are declared after dir, so they are destroyed before the temporary folder that
    // contains them.
    test::MountedFolder small(full, "size=64k");
    const fs::path readonly = dir.path() / "readonly";
    test::MountedFolder locked(readonly, "size=64k", MS_RDONLY);
    // Mounting needs privileges that many machines do not give a test run, so its refusal skips
    // the test instead of failing it.
    if (!small.mounted() || !locked.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const struct {
        fs::path folder;
        int error;
    } cases[] = {{full, AVERROR(ENOSPC)}, {readonly, AVERROR(EROFS)}};
    for (const auto& c : cases) {
        for (const bool reencode : {false, true}) {
            SCOPED_TRACE(c.folder.string() + (reencode ? " re-encoded" : " copied"));
            auto job = cut(wav, 0, 10000, c.folder.string(), reencode);
            EXPECT_EQ(run_conversion(*job), kConversionFailed);
            const FailureCause& f = job->failure[0];
            // Buffered bytes may first meet the full disk when the file is finished.
            EXPECT_TRUE(f.step == FailureStep::Write || f.step == FailureStep::Finish)
                << failure_sentence(f);
            EXPECT_EQ(f.error, c.error) << failure_sentence(f);
            EXPECT_FALSE(f.format_refused);
            // On the full mount this also matters to the next pass: a partial file left by the
            // copied run would take space from the re-encoded one.
            EXPECT_TRUE(test::names_in(c.folder).empty());
        }
    }
}

TEST(FailureCause, SentenceNamesTheStepAndThePlainCause) {
    const struct {
        FailureCause cause;
        const char* sentence;
    } cases[] = {
        {{FailureStep::Write, AVERROR(ENOSPC), false},
         "Writing the output failed: no space left on device."},
        {{FailureStep::Open, AVERROR(ENOENT), false},
         "Opening the input failed: no such file or directory."},
        // EPERM is -1: a real error, not "no code".
        {{FailureStep::Finish, AVERROR(EPERM), false},
         "Finishing the output failed: operation not permitted."},
        {{FailureStep::Decode, kErrorStartPastEnd, false},
         "Reading the input failed: the start point is at or past the end of the file."},
        {{FailureStep::Encode, AVERROR(EINVAL), false}, "Encoding failed: invalid argument."},
        {{FailureStep::CheckRows, kErrorJoinMismatch, false,
          "row 2: sample rate 48000 Hz, row 1 has 44100 Hz"},
         "Checking the rows failed: the inputs cannot be joined without re-encoding (row 2: "
         "sample rate 48000 Hz, row 1 has 44100 Hz)."},
        {{}, "Nothing failed."},
    };
    // The last row shows that a default FailureCause means no failure, and the CheckRows row that
    // the optional detail goes in brackets before the full stop.
    for (const auto& c : cases) EXPECT_EQ(failure_sentence(c.cause), c.sentence);
}

TEST(OutputRace, ParallelCutsOfOneFileAllKeepTheirFormatUnderTheirOwnNames) {
    test::TempDir dir;
    const std::string flac = fixture("race-4s.flac", tone_args(440, 4, 44100, 2));
    constexpr int kJobs = 6;
    std::vector<std::unique_ptr<ConversionJob>> jobs;
    // All planned before any runs: every job plans the same name.
    for (int i = 0; i < kJobs; ++i) jobs.push_back(cut(flac, 0, 2000, dir.path().string()));
    // Planning reserves nothing on disk, so the clash has to be settled while the jobs run.
    for (const auto& job : jobs) EXPECT_EQ(job->output_paths[0], dir.file("race-4s.flac"));
    // Filled with 99 so that a slot no thread wrote cannot pass for the 0 of success.
    std::vector<int> results(kJobs, 99);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and neither vector is resized meanwhile, so no lock
    // is needed. The index is captured by value because the loop goes on changing it.
    for (int i = 0; i < kJobs; ++i)
        threads.emplace_back([&, i] { results[i] = run_conversion(*jobs[i]); });
    for (auto& t : threads) t.join();
    std::set<std::string> names;
    for (int i = 0; i < kJobs; ++i) {
        EXPECT_EQ(results[i], 0) << failure_sentence(jobs[i]->failure[0]);
        // Read after the run, when the path may differ from the planned one checked above.
        const std::string& out = jobs[i]->output_paths[0];
        names.insert(out);
        EXPECT_EQ(path_extension(out), ".flac");
        EXPECT_EQ(test::ffprobe(out)["codec_name"], "flac") << out;
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kJobs));
    // Six distinct names and exactly six files together show that no job overwrote another and no
    // temporary file stayed behind.
    EXPECT_EQ(test::names_in(dir.path()).size(), static_cast<std::size_t>(kJobs));
}

TEST(OutputRace, AnInputNamedToTheLimitGivesAShortenedOutputOfItsOwnFormat) {
    test::TempDir dir;
    const std::string source = fixture("race-2s.flac", tone_args(440, 2, 44100, 2));
    const std::size_t max = max_file_name_bytes(dir.path().string());
    // "é" repeated up to the longest name the folder takes, then ".flac".
    std::string title;
    while (title.size() + 2 + 5 <= max) title += "\xc3\xa9";
    // With a limit of 255 bytes the loop stops at a 250-byte title, which makes a 255-byte name
    // with the extension. An even limit leaves the name one byte short of it.
    const std::string input = dir.file(title + ".flac");
    ASSERT_LE(path_file_name(input).size(), max);
    fs::copy_file(source, input);
    const fs::path out_folder = dir.path() / "out";
    fs::create_directory(out_folder);
    // The first round finds the folder empty. The second meets the first one's output, so the
    // title must also make room for the "(0)" suffix without losing the extension.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto job = cut(input, 0, 1000, out_folder.string());
        ASSERT_EQ(run_conversion(*job), 0) << failure_sentence(job->failure[0]);
        const std::string out = job->output_paths[0];
        const std::string name(path_file_name(out));
        EXPECT_LE(name.size(), max);
        EXPECT_EQ(path_extension(out), ".flac");
        if (round == 1) {
            EXPECT_NE(name.find("(0).flac"), std::string::npos) << name;
        }
        EXPECT_EQ(test::ffprobe(out)["codec_name"], "flac");
    }
}

TEST(StoppedMerge, StopDuringTheLastInputKeepsNoOutput) {
    test::TempDir dir;
    const std::string wav = fixture("cause-3s.wav", tone_args(440, 3, 44100, 2));
    auto job = std::make_unique<ConversionJob>();
    std::string out;
    ASSERT_EQ(fill_merge_job(*job, {{wav, 0, 3000}, {wav, 0, 3000}}, dir.path().string(), ".mp3",
                             {128000, 44100, 2}, out),
              FillResult::Ok);
    prepare_start(*job);
    int packets = 0;
    ConversionHooks hooks;
    // The count rises only for the second input, because the index is tested first. The stop
    // therefore comes at that input's fifth packet, once the first input has been read.
    hooks.packet_read = [&](int input) {
        if (input == 1 && ++packets == 5) job->stop_requested.store(1);
    };
    // A requested stop is not a failure, so the result is still 0; the row status and the empty
    // folder tell it from a finished merge.
    EXPECT_EQ(run_conversion(*job, &hooks), 0);
    EXPECT_EQ(job->read_status(0), kStatusDone);
    EXPECT_NE(job->read_status(1), kStatusDone);
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}
