#include "engine/job/conversion_job.h"

#include <thread>

#include <gtest/gtest.h>

#include "engine/job/conversion_state.h"

using tonvale::ConversionJob;
using tonvale::ConversionState;
using tonvale::kMaxInputs;

TEST(ConversionJob, StartsEmpty) {
    ConversionJob job;
    EXPECT_EQ(job.current_input.load(), -1);
    EXPECT_EQ(job.input_count, 0);
    EXPECT_EQ(job.progress_percent.load(), 0);
    EXPECT_EQ(job.stop_requested.load(), 0);
}

// The worker's FFmpeg handles live in its own state, not in the record.
TEST(ConversionState, StartsEmpty) {
    ConversionState state;
    EXPECT_EQ(state.decoded_frame, nullptr);
    EXPECT_EQ(state.resampler, nullptr);
}

TEST(ConversionJob, InputCountIsBoundedByCapacity) {
    ConversionJob job;
    ASSERT_TRUE(job.reset_inputs(3));
    job.input_paths[0] = "kept";

    EXPECT_FALSE(job.reset_inputs(kMaxInputs + 1));
    EXPECT_FALSE(job.reset_inputs(0));
    EXPECT_FALSE(job.reset_inputs(-5));
    // A refused request leaves the job as it was.
    EXPECT_EQ(job.input_count, 3);
    EXPECT_EQ(job.input_paths[0], "kept");

    ASSERT_TRUE(job.reset_inputs(kMaxInputs));
    EXPECT_EQ(job.input_count, kMaxInputs);
    EXPECT_EQ(job.input_paths.size(), std::size_t(kMaxInputs));
    EXPECT_EQ(job.output_paths.size(), std::size_t(kMaxInputs));
    EXPECT_TRUE(job.input_paths[0].empty());
}

// The monitor reads the status of the input just behind current_input; the
// worker's status write must be visible by the time the step is.
TEST(ConversionJob, StatusIsVisibleBeforeTheStepThatFollowsIt) {
    ConversionJob job;
    constexpr int n = 500;
    ASSERT_TRUE(job.reset_inputs(n));
    for (int i = 0; i < n; ++i) job.input_status[i] = tonvale::kStatusPending;
    job.current_input = 0;
    std::thread worker([&] {
        for (int i = 0; i < n; ++i) {
            job.publish_status(i, i % 3 ? tonvale::kStatusDone : tonvale::kStatusFailed);
            job.advance_input();
        }
    });
    int seen = 0;
    while (seen < n) {
        const int current = job.read_current_input();
        for (int k = seen; k < current; ++k)
            ASSERT_NE(job.read_status(k), tonvale::kStatusPending) << "input " << k;
        seen = current;
    }
    worker.join();
    EXPECT_EQ(job.read_status(kMaxInputs + 5), tonvale::kStatusPending);
}
