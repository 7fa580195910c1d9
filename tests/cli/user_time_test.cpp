// Times typed on the command line: what each form means, and what is refused
// instead of being read as something else.

#include "engine/time/user_time.h"

#include <gtest/gtest.h>

#include "engine/time/time_code.h"

using namespace tonvale;

TEST(UserTime, ReadsTheFormsFfmpegAndSoxUsers) {
    const struct {
        const char* text;
        int ms;
    } cases[] = {
        {"0", 0},
        {"90", 90000},
        {"90.5", 90500},
        {"5", 5000},  // seconds, never hours
        {"5.", 5000},
        {"200ms", 200},
        {"1500ms", 1500},
        {"2s", 2000},
        {"250000us", 250},
        {"1:30", 90000},  // MM:SS, not 1:30:30
        {"0:05", 5000},
        {"01:02.25", 62250},
        {"00:00:01.5", 1500},  // a decimal fraction, not 1.005
        {"00:00:01.005", 1005},
        {"1:02:03", 3723000},
        {"100:00:00", 360000000},  // hours are not capped at 24
        {"596:31:23.647", 2147483647},
    };
    for (const auto& c : cases) {
        const UserTime t = parse_user_time(c.text);
        EXPECT_TRUE(t.ok()) << c.text << ": " << user_time_error_text(t.error);
        EXPECT_EQ(t.ms, c.ms) << c.text;
    }
}

TEST(UserTime, RefusesWhatIsNotATimeWithTheReason) {
    const struct {
        const char* text;
        UserTimeError error;
    } cases[] = {
        {"", UserTimeError::Empty},
        {"-1", UserTimeError::Negative},
        {"-00:00:01", UserTimeError::Negative},
        {"abc", UserTimeError::NotATime},
        {"0x10", UserTimeError::NotATime},
        {"1e3", UserTimeError::NotATime},
        {"00:00:02 junk", UserTimeError::NotATime},
        {"5 ", UserTimeError::NotATime},
        {" 5", UserTimeError::NotATime},
        {"+5", UserTimeError::NotATime},
        {".5", UserTimeError::NotATime},
        {"1:60", UserTimeError::NotATime},   // seconds past 59
        {"90:00", UserTimeError::NotATime},  // minutes past 59 without hours
        {"1::2", UserTimeError::NotATime},
        {"5h", UserTimeError::NotATime},
        {"1,5", UserTimeError::NotATime},
        {"nan", UserTimeError::NotATime},
        {"1.0005", UserTimeError::FinerThanMs},
        {"1500us", UserTimeError::FinerThanMs},
        {"596:31:23.648", UserTimeError::TooLarge},
        {"99999999999999999999", UserTimeError::TooLarge},
    };
    for (const auto& c : cases) {
        const UserTime t = parse_user_time(c.text);
        EXPECT_EQ(t.error, c.error) << "'" << c.text << "' read as " << t.ms << " ms";
        EXPECT_STRNE(user_time_error_text(t.error), "") << c.text;
    }
    // A NUL inside the text is not the end of it.
    EXPECT_EQ(parse_user_time(std::string_view("5\0junk", 6)).error, UserTimeError::NotATime);
}

TEST(UserTime, TheWindowsTimeBoxesKeepTheirOwnReading) {
    // The window's forgiving reader is untouched: "5" there is 5 hours and a
    // fraction counts milliseconds as written.
    EXPECT_EQ(parse_time_code("5"), 5 * 3600 * 1000);
    EXPECT_EQ(parse_time_code("00:00:01.5"), 1005);
    EXPECT_EQ(parse_user_time("00:00:01.5").ms, 1500);
}
