// Random sequences of what a user does: play, pause, seek, stop, add a file
// (the probe), convert and stop the job, over good, damaged, missing and
// non-audio files, with the player and the worker running side by side.
// 200 sequences, seeded, in blocks so each test stays short. After every
// sequence the player is closed, no worker runs, every input is as it was,
// and every output left is a finished, usable file, a stopped job's valid
// file, or nothing.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/av_input.h"
#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "player/player.h"
#include "tests/robustness/robust_test.h"

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_QUIET), 0);

constexpr int kSequences = 200;
constexpr int kBlocks = 20;
constexpr int kStepsPerSequence = 14;

struct Inputs {
    test::TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> bytes;  // as made; "" for a path that is no file

    Inputs() {
        const std::string mp3 = fixture("robust-seq.mp3", tone_args(440, 1.2, 44100, 2));
        const std::string wav = fixture("robust-seq.wav", tone_args(550, 0.8, 22050, 1));
        const std::string flac = fixture("robust-seq.flac", tone_args(660, 1.0, 48000, 2));
        add("a.mp3", test::read_file(mp3));
        add("b.wav", test::read_file(wav));
        add("c.flac", test::read_file(flac));
        const std::string m = test::read_file(mp3);
        add("truncated.mp3", m.substr(0, m.size() / 3));
        add("text.mp3", std::string(3000, 'x'));
        add("empty.wav", "");
        paths.push_back(dir.file("missing.mp3"));
        bytes.push_back("");
        fs::create_directory(dir.path() / "folder.mp3");
        paths.push_back(dir.file("folder.mp3"));
        bytes.push_back("");
    }
    void add(const std::string& name, const std::string& content) {
        paths.push_back(dir.file(name));
        bytes.push_back(content);
        test::write_file(paths.back(), content);
    }
};

// One job on a thread of its own (the window starts it detached; here it is
// joined so the job can be checked and freed).
struct RunningJob {
    std::unique_ptr<ConversionJob> job = std::make_unique<ConversionJob>();
    std::string output;
    int code = 0;
    std::thread thread;
};

void check_finished(RunningJob& run, const std::string& where) {
    run.thread.join();
    const ConversionJob& job = *run.job;
    const int reached = job.read_current_input();
    if (run.code < 0) {
        EXPECT_FALSE(fs::exists(run.output)) << where << ": failed job left " << run.output;
        return;
    }
    const bool all_done =
        reached == job.input_count && job.read_status(job.input_count - 1) == kStatusDone;
    if (all_done) {
        EXPECT_EQ(probe(run.output).code, 0)
            << where << ": finished job left an unusable " << run.output;
    } else if (fs::exists(run.output)) {
        // A stopped job keeps only a file that opens.
        EXPECT_TRUE(job.stop_is_requested()) << where;
        InputFormatPtr fmt;
        EXPECT_GE(open_input_file(run.output, fmt), 0)
            << where << ": stopped job left " << run.output;
    }
}

void run_sequence(std::mt19937& rng, const Inputs& in, const fs::path& out_dir, int seq) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const auto& files = in.paths;
    PlayerOwner owner;
    std::unique_ptr<RunningJob> run;
    const std::string where = "sequence " + std::to_string(seq);

    for (int step = 0; step < kStepsPerSequence; ++step) {
        switch (pick(10)) {
            case 0:
            case 1:  // Play (only one playback at a time; a busy player refuses)
                player_start(owner, files[pick(static_cast<int>(files.size()))]);
                break;
            case 2:
                on_pause();
                break;
            case 3:
                player_seek_ms(pick(2500));
                break;
            case 4:
                player_seek_permille(pick(1001));
                break;
            case 5:  // Stop
                player_request_stop();
                ASSERT_TRUE(eventually([] { return player_closed(); }))
                    << where << ": player hangs";
                break;
            case 6: {  // Add: the probe
                const int r = probe(files[pick(static_cast<int>(files.size()))]).code;
                EXPECT_LE(r, 0) << where;
                break;
            }
            case 7: {  // Convert (one job at a time)
                if (run) break;
                run = std::make_unique<RunningJob>();
                const std::string a = files[pick(static_cast<int>(files.size()))];
                const std::string b = files[pick(static_cast<int>(files.size()))];
                const int start = pick(800), end = start + 1 + pick(1500);
                const EncodeParams params{64000, pick(2) ? 44100 : 22050, 1 + pick(2)};
                FillResult filled;
                switch (pick(3)) {
                    case 0:
                        filled = fill_cut_job(*run->job, {a, start, end, out_dir.string(), ""},
                                              run->output);
                        break;
                    case 1:
                        filled = fill_reencode_cut_job(
                            *run->job, {a, start, end, out_dir.string(), ""}, params, run->output);
                        break;
                    default:
                        filled = fill_merge_job(*run->job, {{a, 0, 1000}, {b, 0, 1000}},
                                                out_dir.string(), ".mp3", params, run->output);
                        break;
                }
                if (filled != FillResult::Ok) {
                    run.reset();
                    break;
                }
                prepare_start(*run->job);
                RunningJob* r = run.get();
                run->thread = std::thread([r] { r->code = run_conversion(*r->job); });
                break;
            }
            case 8:  // Stop the job
                if (run) run->job->stop_requested = 1;
                break;
            case 9:
                std::this_thread::sleep_for(std::chrono::milliseconds(pick(30)));
                break;
        }
    }
    player_request_stop();
    ASSERT_TRUE(eventually([] { return player_closed(); })) << where << ": player hangs";
    if (run) check_finished(*run, where);
}

class RandomSequences : public testing::TestWithParam<int> {};

TEST_P(RandomSequences, LeaveEverythingSound) {
    Inputs in;
    test::TempDir out;
    const int per_block = kSequences / kBlocks;
    for (int i = 0; i < per_block; ++i) {
        const int seq = GetParam() * per_block + i;
        std::mt19937 rng(static_cast<unsigned>(seq) * 7919u + 17u);
        run_sequence(rng, in, out.path(), seq);
        if (HasFatalFailure()) return;
        for (std::size_t f = 0; f < in.paths.size(); ++f) {
            if (!fs::is_regular_file(in.paths[f])) continue;
            ASSERT_EQ(test::read_file(in.paths[f]), in.bytes[f]) << in.paths[f] << " changed";
        }
    }
    // Nothing but outputs (no temporary or write-test files) is left.
    for (const auto& e : fs::directory_iterator(out.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.ends_with(".mp3") || name.ends_with(".wav") || name.ends_with(".flac"))
            << "unexpected " << name;
        EXPECT_EQ(name.find("jlewhqlhqwenqfwk"), std::string::npos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RandomSequences, testing::Range(0, kBlocks));

}  // namespace
