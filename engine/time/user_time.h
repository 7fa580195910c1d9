#pragma once
// Times typed on the command line, read the way FFmpeg and sox read a
// duration: seconds ("90", "90.5", "200ms", "1500us", "2s"), "MM:SS(.fff)"
// or "HH:MM:SS(.fff)", a fraction being a decimal fraction. Whatever else is
// refused with the reason, never read as 0. (The window's time boxes keep
// their own, forgiving reading in time_code.h.)

#include <string_view>

namespace tonvale {

enum class UserTimeError {
    None,
    Empty,        // nothing written
    Negative,     // "-5", "-00:00:01"
    NotATime,     // junk, trailing junk, blanks, signs, hex, exponents
    FinerThanMs,  // "1.0005": clip points are whole milliseconds
    TooLarge,     // beyond what a clip point can hold
};

struct UserTime {
    int ms = 0;  // valid when error is None
    UserTimeError error = UserTimeError::None;
    bool ok() const { return error == UserTimeError::None; }
};

UserTime parse_user_time(std::string_view text);

// One line of English for the command line: why the text was refused.
const char* user_time_error_text(UserTimeError error);

// The forms parse_user_time takes, for help and error texts.
inline constexpr const char* kUserTimeForms =
    "seconds (90, 90.5, 200ms), MM:SS(.fff) or HH:MM:SS(.fff)";

}  // namespace tonvale
