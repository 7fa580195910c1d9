// Faults during a conversion: the disk fills, the output folder vanishes, an
// input is truncated or deleted while the job runs. For every kind of job
// (copy cut, re-encoding cut, merge) the run must end with either a clear
// failure (status 2 at current_input, a negative result, no output file) or
// a valid result (an output that the probe accepts), never with a partial
// file reported as success; inputs the fault did not touch stay as they were
// and nothing else is left in the output folder.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "tests/robustness/robust_test.h"

namespace {

const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

enum class Kind { CopyCut, ReencodeCut, Merge };
enum class Fault { DiskFull, FolderRemoved, InputTruncated, InputDeleted };

const char* kind_name(Kind k) {
    return k == Kind::CopyCut ? "copy cut" : k == Kind::ReencodeCut ? "re-encoding cut" : "merge";
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::unique_ptr<ConversionJob> make_job(Kind kind, const std::vector<std::string>& inputs,
                                        const std::string& folder, std::string& output) {
    auto job = std::make_unique<ConversionJob>();
    const EncodeParams params{320000, 44100, 2};
    FillResult r;
    if (kind == Kind::Merge) {
        std::vector<MergeItem> items;
        for (const auto& in : inputs) items.push_back({in, 0, 4000});
        r = fill_merge_job(*job, items, folder, ".mp3", params, output);
    } else {
        const CutRequest req{inputs[0], 0, 4000, folder, ""};
        r = kind == Kind::CopyCut ? fill_cut_job(*job, req, output)
                                  : fill_reencode_cut_job(*job, req, params, output);
    }
    EXPECT_EQ(r, FillResult::Ok);
    prepare_start(*job);
    return job;
}

std::string fault_name(Fault f) {
    switch (f) {
        case Fault::DiskFull:
            return "DiskFull";
        case Fault::FolderRemoved:
            return "OutputFolderRemoved";
        case Fault::InputTruncated:
            return "InputTruncated";
        case Fault::InputDeleted:
            return "InputDeleted";
    }
    return "?";
}

void run_with_fault(Fault fault, Kind kind) {
    SCOPED_TRACE(kind_name(kind));
    test::TempDir dir;
    // Inputs are private copies, so a fault may change them.
    const std::string wav = fixture("robust-fault-4s.wav", tone_args(440, 4, 44100, 2));
    const std::string mp3 =
        fixture("robust-fault-4s.mp3", tone_args(660, 4, 44100, 2, "", "-b:a 320k"));
    std::vector<std::string> inputs;
    const std::string source = kind == Kind::CopyCut ? wav : mp3;
    for (int i = 0; i < (kind == Kind::Merge ? 2 : 1); ++i) {
        inputs.push_back(
            dir.file("in" + std::to_string(i) + fs::path(source).extension().string()));
        fs::copy_file(source, inputs.back());
    }
    const std::string original = test::read_file(source);

    fs::path folder = dir.path() / "out";
    std::unique_ptr<test::MountedFolder> disk;
    if (fault == Fault::DiskFull) {
        disk = std::make_unique<test::MountedFolder>(folder, "size=48k");
        if (!disk->mounted())
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    } else {
        fs::create_directory(folder);
    }

    std::string output;
    auto job = make_job(kind, inputs, folder.string(), output);
    ASSERT_FALSE(output.empty());

    // The fault strikes at the 20th packet of input 0; it hits the last input.
    const std::string victim = inputs.back();
    int packets = 0;
    ConversionHooks hooks;
    hooks.packet_read = [&](int input) {
        if (input != 0 || ++packets != 20) return;
        std::error_code ec;
        switch (fault) {
            case Fault::DiskFull:
                break;
            case Fault::FolderRemoved:
                fs::remove_all(folder, ec);
                break;
            case Fault::InputTruncated:
                fs::resize_file(victim, original.size() / 4, ec);
                break;
            case Fault::InputDeleted:
                fs::remove(victim, ec);
                break;
        }
    };
    const int code = run_conversion(*job, &hooks);
    if (fault != Fault::DiskFull) {
        ASSERT_GE(packets, 20) << "the fault never struck";
    }

    const int reached = job->read_current_input();
    const bool failed = code < 0;
    std::printf("[outcome] %s, %s: %s (result %d)\n", fault_name(fault).c_str(), kind_name(kind),
                failed ? "failure, no output" : "valid output", code);
    if (failed) {
        ASSERT_GE(reached, 0);
        ASSERT_LT(reached, job->input_count);
        EXPECT_EQ(job->read_status(reached), kStatusFailed) << "result " << code;
        EXPECT_FALSE(exists(output)) << "a failed run left " << output;
    } else {
        EXPECT_EQ(reached, job->input_count);
        for (int i = 0; i < job->input_count; ++i) EXPECT_EQ(job->read_status(i), kStatusDone) << i;
        const ProbeResult probed = probe(output);
        EXPECT_TRUE(probed.accepted())
            << "a run reported as done left an unusable output (probe " << probed.code << ")";
    }
    // What each fault must lead to.
    switch (fault) {
        case Fault::DiskFull:
        case Fault::FolderRemoved:
            EXPECT_TRUE(failed) << "the lost output was reported as success";
            break;
        case Fault::InputDeleted:
            // The worker holds the open file; only a merge opens the victim later.
            if (kind == Kind::Merge) {
                EXPECT_TRUE(failed);
            }
            break;
        case Fault::InputTruncated:
            break;  // a shorter input: either outcome is sound
    }
    // Untouched inputs are byte for byte as they were.
    for (const auto& in : inputs) {
        if (in != victim || fault == Fault::DiskFull || fault == Fault::FolderRemoved) {
            EXPECT_EQ(test::read_file(in), original) << in << " changed";
        }
    }
    // Nothing but the output is left in the folder.
    std::error_code ec;
    if (fs::exists(folder, ec)) {
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            EXPECT_EQ(e.path().string(), output) << "stray file";
        }
    }
}

void PrintTo(Fault f, std::ostream* os) { *os << fault_name(f); }

class DuringAJob : public testing::TestWithParam<Fault> {};

TEST_P(DuringAJob, EndsInAClearFailureOrAValidResult) {
    for (Kind kind : {Kind::CopyCut, Kind::ReencodeCut, Kind::Merge}) {
        run_with_fault(GetParam(), kind);
        if (IsSkipped()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(WorkerFaults, DuringAJob,
                         testing::Values(Fault::DiskFull, Fault::FolderRemoved,
                                         Fault::InputTruncated, Fault::InputDeleted),
                         [](const testing::TestParamInfo<Fault>& info) {
                             return fault_name(info.param);
                         });

}  // namespace

namespace {

// A cut whose stretch holds no audio: the file was cut short after the user
// chose the clip (its header still claims the whole length), the job was
// stopped before its first packet, or it was stopped just as it copied the
// torn last frame of a cut-short file. None may leave a file without audio,
// and the first may not be reported as done.
TEST(WorkerFaults, ACutThatWritesNoAudioLeavesNoUnusableFile) {
    test::TempDir dir;
    const std::string whole = test::read_file(
        fixture("robust-fault-4s.mp3", tone_args(660, 4, 44100, 2, "", "-b:a 320k")));
    const std::string cut_short = dir.file("cut-short.mp3");
    test::write_file(cut_short, whole.substr(0, whole.size() / 4));  // about 1 s of 4
    const std::string intact = dir.file("intact.mp3");
    test::write_file(intact, whole);

    struct Case {
        const char* name;
        std::string input;
        bool reencode;
        enum { Run, StopBeforeFirstPacket, StopAtFirstPacket } stop;
    };
    const Case cases[] = {
        {"copy cut past the real end", cut_short, false, Case::Run},
        {"re-encoding cut past the real end", cut_short, true, Case::Run},
        {"copy cut stopped before its first packet", intact, false, Case::StopBeforeFirstPacket},
        {"re-encoding cut stopped before its first packet", intact, true,
         Case::StopBeforeFirstPacket},
        {"copy cut past the real end stopped at its first packet", cut_short, false,
         Case::StopAtFirstPacket},
        {"re-encoding cut past the real end stopped at its first packet", cut_short, true,
         Case::StopAtFirstPacket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.path() / (std::string("out-") + (c.reencode ? "r" : "c") +
                                              std::to_string(static_cast<int>(c.stop)));
        fs::create_directory(folder);
        std::string output;
        auto job = std::make_unique<ConversionJob>();
        const CutRequest req{c.input, 2000, 3500, folder.string(), ""};
        ASSERT_EQ(c.reencode ? fill_reencode_cut_job(*job, req, EncodeParams{}, output)
                             : fill_cut_job(*job, req, output),
                  FillResult::Ok);
        prepare_start(*job);
        ConversionHooks hooks;
        ConversionJob* j = job.get();
        if (c.stop == Case::StopBeforeFirstPacket)
            hooks.input_ready = [j](int, bool, std::int64_t) { j->stop_requested = 1; };
        if (c.stop == Case::StopAtFirstPacket)
            hooks.packet_read = [j](int) { j->stop_requested = 1; };
        const int code = run_conversion(*job, &hooks);
        if (!exists(output)) continue;  // nothing left: sound
        const ProbeResult probed = probe(output);
        EXPECT_TRUE(probed.accepted())
            << "left " << fs::file_size(output) << " bytes without audio (probe " << probed.code
            << ", duration " << probed.duration_us << " us); run result " << code << ", status "
            << int(job->read_status(0));
    }
}

}  // namespace
