#include "engine/job/conversion_job.h"

#include <thread>

#include <gtest/gtest.h>

#include "engine/job/conversion_state.h"
#include "engine/job/conversion_worker.h"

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

// Every per-input field is sized by the job, not by a fixed capacity: a
// smaller job after a larger one holds only its own inputs, pending, with
// no failure and zero times left from before.
TEST(ConversionJob, PerInputFieldsAreSizedByTheJob) {
    ConversionJob job;
    ASSERT_TRUE(job.reset_inputs(5));
    job.publish_status(4, tonvale::kStatusFailed);
    job.failure[4] = tonvale::FailureCause{tonvale::FailureStep::Decode, -5};
    job.clip_start[4] = 7.5;
    ASSERT_TRUE(job.reset_inputs(2));
    for (const std::size_t size :
         {job.input_status.size(), job.failure.size(), job.clip_start.size(), job.clip_end.size(),
          job.clip_length.size(), job.input_paths.size()})
        EXPECT_EQ(size, 2u);
    EXPECT_TRUE(job.sized_for(2));
    EXPECT_FALSE(job.sized_for(3));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(job.read_status(i), tonvale::kStatusPending) << i;
        EXPECT_FALSE(job.failure[static_cast<std::size_t>(i)].failed()) << i;
        EXPECT_EQ(job.clip_start[static_cast<std::size_t>(i)], 0.0) << i;
    }
    // An input beyond the job reads as pending, never out of bounds.
    EXPECT_EQ(job.read_status(4), tonvale::kStatusPending);
    EXPECT_EQ(job.read_status(-1), tonvale::kStatusPending);
}

// A job whose per-input fields were never sized fails at once instead of
// reading past them, and says so where a reader looks.
TEST(ConversionJob, UnsizedJobIsRefusedByTheWorker) {
    ConversionJob job;
    job.input_count = 1;
    job.input_paths = {"/nowhere/a.wav"};
    job.output_paths = {"/nowhere/b.wav"};
    EXPECT_FALSE(job.sized_for(1));
    EXPECT_EQ(tonvale::run_conversion(job), tonvale::kConversionFailed);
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
