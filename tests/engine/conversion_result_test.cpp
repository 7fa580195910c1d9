#include "engine/job/conversion_result.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "engine/input/probe.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/launch_checks.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;

namespace {

const char* name_of(InputOutcome o) {
    switch (o) {
        case InputOutcome::NotReached:
            return "not reached";
        case InputOutcome::Done:
            return "done";
        case InputOutcome::Stopped:
            return "stopped";
        case InputOutcome::Failed:
            return "failed";
    }
    return "?";
}

std::string tone(const std::string& name, double seconds) {
    return test::fixture(name, test::tone_args(440, seconds, 44100, 2));
}

// A re-encoding merge of `inputs` into `folder`, filled as the window fills it.
std::unique_ptr<ConversionJob> merge_of(const std::vector<std::string>& inputs,
                                        const std::string& folder) {
    auto job = std::make_unique<ConversionJob>();
    std::vector<MergeItem> items;
    for (const auto& in : inputs)
        items.push_back({in, 0, static_cast<int>(probe(in).duration_us / 1000)});
    std::string output;
    EXPECT_EQ(fill_merge_job(*job, items, folder, ".wav",
                             EncodeParams{0, 44100, 2, OutputFormatId::Wav}, output),
              FillResult::Ok);
    prepare_start(*job);
    return job;
}

}  // namespace

// What each input came to, read once the run has returned: a stop in the
// middle of input `stop_in` makes that input "stopped" and leaves the later
// ones "not reached"; a run left alone has every input done and names its
// output; an input that cannot be read fails with its cause.
TEST(ConversionResult, EachInputSaysWhatItCameTo) {
    const std::string a = tone("result-a.wav", 2), b = tone("result-b.wav", 2),
                      c = tone("result-c.wav", 2);
    struct Case {
        const char* name;
        int stop_in;          // -1: no stop
        bool second_missing;  // input 1 is removed before the run
        std::vector<InputOutcome> expected;
    };
    const Case cases[] = {
        {"left alone", -1, false, {InputOutcome::Done, InputOutcome::Done, InputOutcome::Done}},
        {"stopped in the first",
         0,
         false,
         {InputOutcome::Stopped, InputOutcome::NotReached, InputOutcome::NotReached}},
        {"stopped in the second",
         1,
         false,
         {InputOutcome::Done, InputOutcome::Stopped, InputOutcome::NotReached}},
        {"second unreadable",
         -1,
         true,
         {InputOutcome::Done, InputOutcome::Failed, InputOutcome::NotReached}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::TempDir dir;
        const std::string gone = dir.file("gone.wav");
        fs::copy_file(b, gone);
        auto job = merge_of({a, gone, c}, dir.path().string());
        if (k.second_missing) fs::remove(gone);
        ConversionJob* j = job.get();
        ConversionHooks hooks;
        int packets_in_stop_input = 0;
        hooks.packet_read = [&, j](int input) {
            if (input == k.stop_in && ++packets_in_stop_input == 3) j->stop_requested.store(1);
        };
        run_conversion(*job, &hooks);

        const ConversionResult result = read_result(*job);
        ASSERT_EQ(result.inputs.size(), k.expected.size());
        for (std::size_t i = 0; i < k.expected.size(); ++i)
            EXPECT_EQ(name_of(result.inputs[i].outcome), std::string(name_of(k.expected[i])))
                << "input " << i;
        EXPECT_EQ(result.stop_requested, k.stop_in >= 0);
        EXPECT_EQ(result.all_done(), k.stop_in < 0 && !k.second_missing);
        EXPECT_EQ(result.failed_input(), k.second_missing ? 1 : -1);
        if (k.second_missing) {
            EXPECT_TRUE(result.inputs[1].cause.failed());
            EXPECT_EQ(result.inputs[1].cause.step, FailureStep::Open)
                << failure_sentence(result.inputs[1].cause);
        } else {
            EXPECT_FALSE(result.inputs[1].cause.failed());
        }
        EXPECT_EQ(result.output_path, job->output_paths[0]);
        // A finished merge is there under its name, holding every input's
        // samples; a stopped or failed one leaves nothing.
        if (result.all_done()) {
            EXPECT_NEAR(test::decoded_seconds(result.output_path), 6.0, 1.0 / 44100);
        } else {
            EXPECT_FALSE(fs::exists(result.output_path)) << result.output_path;
        }
    }
}

// The value is the caller's: the job refilled for another run afterwards
// leaves a result read before as it was.
TEST(ConversionResult, IsAValueApartFromTheJob) {
    test::TempDir dir;
    auto job = merge_of({tone("result-a.wav", 2), tone("result-b.wav", 2)}, dir.path().string());
    run_conversion(*job);
    const ConversionResult before = read_result(*job);
    ASSERT_TRUE(before.all_done());
    ASSERT_TRUE(job->reset_inputs(1));
    job->output_paths[0] = "elsewhere";
    EXPECT_EQ(before.inputs.size(), 2u);
    EXPECT_TRUE(before.all_done());
    EXPECT_NE(before.output_path, "elsewhere");
}
