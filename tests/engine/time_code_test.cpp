/*
 * Checks the conversion between millisecond counts and clock texts in both directions, for 8-bit
 * and UTF-16 strings. Fixed tables pin down the edge values, and a seeded random run compares the
 * formatter with snprintf, then feeds its output back to the parser.
 */
#include "engine/time/time_code.h"

#include <climits>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

using tonvale::format_time_code;
using tonvale::format_time_code_u16;
using tonvale::parse_time_code;

TEST(TimeCode, FormatsKnownValues) {
    struct Case {
        int ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},          {1, "00:00:00.001"},        {99, "00:00:00.099"},
        {999, "00:00:00.999"},        {3599999, "00:59:59.999"},  {3600000, "01:00:00.000"},
        {360000000, "100:00:00.000"}, {INT_MAX, "596:31:23.647"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_time_code(c.ms), c.text) << c.ms;
        // Widening char by char gives correct UTF-16 because the texts in the table are plain
        // ASCII.
        const std::string narrow = c.text;
        EXPECT_EQ(format_time_code_u16(c.ms), std::u16string(narrow.begin(), narrow.end()));
    }
}

TEST(TimeCode, FormatMatchesPrintfAndRoundTrips) {
    std::mt19937 rng(42);
    // Starts at 0 because / and % on a negative count would put minus signs into the expected
    // fields.
    std::uniform_int_distribution<int> any(0, INT_MAX);
    for (int i = 0; i < 20000; ++i) {
        const int ms = any(rng);
        char expected[32];
        // For 3723004 the fields are 1, then 3723 % 3600 / 60 = 2, then 3723 % 60 = 3, then 4:
        // "01:02:03.004".
        std::snprintf(expected, sizeof expected, "%02d:%02d:%02d.%03d", ms / 3600000,
                      ms / 1000 % 3600 / 60, ms / 1000 % 60, ms % 1000);
        ASSERT_EQ(format_time_code(ms), expected);
        ASSERT_EQ(parse_time_code(format_time_code(ms)), ms);
    }
}

// Each field is scaled and added with its own sign, and a field that is absent or unreadable
// counts as 0.
TEST(TimeCode, ParsesTypedTexts) {
    struct Case {
        const char* text;
        int ms;
    } cases[] = {
        {"01:02:03.004", 3723004},
        {"100:01:02.003", 360062003},
        {"00:00:01.5", 1005},  // the fraction counts milliseconds as written
        {"", 0},
        {"abc", 0},
        {"::.", 0},
        {" 1: 2: 3. 4", 3723004},  // blanks before each number, as strtol takes them
        {"00:01:30", 90000},       // no fraction
        {"5", 18000000},           // hours only
        {"-00:00:01.000", 1000},   // a sign belongs to its own field only
        {"00:00:-1.000", -1000},
        {"99999999999:00:00.000", INT_MAX},  // saturates instead of overflowing
        {"-99999999999:00:00.000", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_time_code(std::string_view(c.text)), c.ms) << '"' << c.text << '"';
        const std::string narrow = c.text;
        EXPECT_EQ(parse_time_code(std::u16string(narrow.begin(), narrow.end())), c.ms)
            << '"' << c.text << "\" as UTF-16";
    }
}

// U+FF11 is a full-width 1; reading it as a digit would give 3600000.
TEST(TimeCode, NonAsciiDigitsAreNotDigits) {
    // Full-width digits typed by an input method are not read as numbers.
    EXPECT_EQ(parse_time_code(std::u16string_view(u"\uFF11:00:00.000")), 0);
}
