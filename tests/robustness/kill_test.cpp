// A job killed (SIGKILL) at any point of its run leaves nothing under the
// output's final name: the output is written under a hidden temporary name
// and renamed only once complete. Each run is a child process killed by
// itself when the job's progress reaches the given share, so the point of
// the kill does not depend on timing.

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "engine/output/output_file.h"
#include "tests/robustness/robust_test.h"

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_QUIET), 0);

enum class Kind { CopyCut, ReencodeCut, Merge };

const char* kind_name(Kind k) {
    return k == Kind::CopyCut ? "copy cut" : k == Kind::ReencodeCut ? "re-encoding cut" : "merge";
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::unique_ptr<ConversionJob> make_job(Kind kind, const std::string& folder, std::string& output) {
    const std::string flac = fixture("robust-kill-8s.flac", tone_args(440, 8, 44100, 2));
    const std::string wav = fixture("robust-kill-4s.wav", tone_args(660, 4, 44100, 2));
    auto job = std::make_unique<ConversionJob>();
    const EncodeParams params{128000, 44100, 2};
    FillResult r;
    if (kind == Kind::Merge) {
        r = fill_merge_job(*job, {{wav, 0, 4000}, {wav, 0, 4000}}, folder, ".mp3", params, output);
    } else {
        const CutRequest req{kind == Kind::CopyCut ? flac : wav, 500, 3500, folder, ""};
        r = kind == Kind::CopyCut ? fill_cut_job(*job, req, output)
                                  : fill_reencode_cut_job(*job, req, params, output);
    }
    EXPECT_EQ(r, FillResult::Ok);
    prepare_start(*job);
    return job;
}

// Runs the job in a child process that kills itself once progress reaches
// `percent`. Returns the signal that ended the child (0: it exited).
int run_killed_at(Kind kind, const std::string& folder, int percent, std::string& output) {
    auto job = make_job(kind, folder, output);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        ConversionHooks hooks;
        hooks.packet_read = [&](int) {
            if (job->progress_percent.load() >= percent) raise(SIGKILL);
        };
        run_conversion(*job, &hooks);
        _exit(3);  // the kill point was never reached
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

TEST(KilledJob, LeavesNothingUnderTheFinalName) {
    for (const Kind kind : {Kind::CopyCut, Kind::ReencodeCut, Kind::Merge}) {
        for (const int percent : {10, 50, 90}) {
            SCOPED_TRACE(std::string(kind_name(kind)) + " killed at " + std::to_string(percent) +
                         " %");
            test::TempDir dir;
            std::string output;
            ASSERT_EQ(run_killed_at(kind, dir.path().string(), percent, output), SIGKILL);
            EXPECT_FALSE(exists(output)) << "a killed job left " << output;
            // What is left is one hidden file that says it is unfinished.
            for (const auto& name : test::names_in(dir.path())) {
                EXPECT_EQ(name.front(), '.') << name;
                EXPECT_NE(name.find(kUnfinishedSuffix), std::string::npos) << name;
            }

            // The leftover does not stand in the way of the next run's name.
            auto again = make_job(kind, dir.path().string(), output);
            ASSERT_EQ(run_conversion(*again), 0);
            EXPECT_EQ(again->output_paths[0], output);
            EXPECT_TRUE(probe(output).accepted());
        }
    }
}

TEST(KilledJob, OutputIsAbsentUnderItsNameWhileTheJobRuns) {
    for (const Kind kind : {Kind::CopyCut, Kind::ReencodeCut, Kind::Merge}) {
        SCOPED_TRACE(kind_name(kind));
        test::TempDir dir;
        std::string output;
        auto job = make_job(kind, dir.path().string(), output);
        int packets = 0, seen_at_final_name = 0, temporaries = 0;
        ConversionHooks hooks;
        hooks.packet_read = [&](int) {
            ++packets;
            if (exists(output)) ++seen_at_final_name;
            for (const auto& name : test::names_in(dir.path()))
                if (name.find(kUnfinishedSuffix) != std::string::npos) ++temporaries;
        };
        ASSERT_EQ(run_conversion(*job, &hooks), 0);
        EXPECT_GT(packets, 10);
        EXPECT_EQ(seen_at_final_name, 0);
        EXPECT_EQ(temporaries, packets) << "the output is written under its temporary name";
        EXPECT_EQ(test::names_in(dir.path()).size(), 1u) << "only the finished output is left";
        EXPECT_TRUE(exists(output));
    }
}
