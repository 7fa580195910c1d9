/*
 * Runs one table of sample values through tame_samples as planar float and as packed double, and
 * checks both what is left in the buffers and how many values it reports as changed. The call
 * works in place, so every buffer is filled from the table first and compared with it afterwards.
 * Integer samples, a null plane array and a count of zero must report no change.
 */
#include "engine/input/sample_guard.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace tonvale;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Case {
    float in;
    float out;
};
// Full scale and moderate overshoots pass; garbage is clipped, NaN silenced.
const Case kCases[] = {{0.0f, 0.0f},   {0.5f, 0.5f}, {-1.0f, -1.0f}, {1.9f, 1.9f},
                       {-7.5f, -7.5f}, {8.0f, 8.0f}, {8.5f, 8.0f},   {-122627.9f, -8.0f},
                       {1e30f, 8.0f},  {kInf, 8.0f}, {-kInf, -8.0f}, {kNaN, 0.0f}};

template <typename T>
void expect_tamed(const std::vector<T>& got) {
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        // Exact equality holds in double too: the packed input was widened from the same floats as
        // the expected value, so 1.9f matches itself.
        EXPECT_EQ(got[i], static_cast<T>(kCases[i % std::size(kCases)].out));
    }
}

}  // namespace

TEST(SampleGuard, PlanarAndPackedFloatAndDouble) {
    // The packed call passes n / 2 per channel, so the table needs an even number of entries; an
    // odd one would leave its last value untouched.
    constexpr int n = static_cast<int>(std::size(kCases));
    std::vector<float> left, right;
    std::vector<double> packed;
    for (const Case& c : kCases) {
        left.push_back(c.in);
        right.push_back(c.in);
        packed.push_back(c.in);
    }
    int expected_changes = 0;
    // NaN equals nothing, so it counts as changed. With 8.5, -122627.9, 1e30 and both infinities
    // that makes 6, or 12 over two planes.
    for (const Case& c : kCases) expected_changes += !(c.in == c.out);

    std::uint8_t* planes[] = {reinterpret_cast<std::uint8_t*>(left.data()),
                              reinterpret_cast<std::uint8_t*>(right.data())};
    EXPECT_EQ(tame_samples(planes, 2, n, AV_SAMPLE_FMT_FLTP), 2 * expected_changes);
    expect_tamed(left);
    expect_tamed(right);

    // Packed: n / 2 samples of two channels cover the whole buffer.
    std::uint8_t* one[] = {reinterpret_cast<std::uint8_t*>(packed.data())};
    EXPECT_EQ(tame_samples(one, 2, n / 2, AV_SAMPLE_FMT_DBL), expected_changes);
    expect_tamed(packed);
}

TEST(SampleGuard, IntegerFormatsAndEmptyInputAreLeftAlone) {
    std::vector<std::int16_t> s16 = {32767, -32768, 0};
    std::uint8_t* planes[] = {reinterpret_cast<std::uint8_t*>(s16.data())};
    EXPECT_EQ(tame_samples(planes, 1, 3, AV_SAMPLE_FMT_S16), 0);
    EXPECT_EQ(s16, (std::vector<std::int16_t>{32767, -32768, 0}));
    EXPECT_EQ(tame_samples(nullptr, 2, 10, AV_SAMPLE_FMT_FLTP), 0);
    EXPECT_EQ(tame_samples(planes, 1, 0, AV_SAMPLE_FMT_FLT), 0);
}
