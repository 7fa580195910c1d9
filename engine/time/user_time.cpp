/*
 * Turns typed text into a count of whole milliseconds, and each refusal into a line of English.
 * Cheap checks on the raw text come first, av_parse_time then reads the value in microseconds, and
 * the last checks make sure it fits UserTime exactly.
 */
#include "engine/time/user_time.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/parseutils.h>
}

namespace tonvale {

UserTime parse_user_time(std::string_view text) {
    if (text.empty()) return {0, UserTimeError::Empty};
    if (text.front() == '-') return {0, UserTimeError::Negative};
    // FFmpeg's duration reader skips leading blanks and takes a '+' (through
    // strtoll); a time starts with a digit here, so " 5" and "+5" are refused
    // like any other stray character.
    if (text.front() < '0' || text.front() > '9') return {0, UserTimeError::NotATime};
    // c_str() would end at an embedded NUL, so "5\0junk" would otherwise be read as 5.
    if (text.find('\0') != std::string_view::npos) return {0, UserTimeError::NotATime};
    const std::string owned(text);
    std::int64_t us = 0;
    const int ret = av_parse_time(&us, owned.c_str(), 1);
    if (ret == AVERROR(ERANGE)) return {0, UserTimeError::TooLarge};
    if (ret < 0) return {0, UserTimeError::NotATime};
    if (us < 0) return {0, UserTimeError::Negative};
    // "1.0005" gives 1000500 µs, which leaves 500 and is refused rather than rounded.
    if (us % 1000 != 0) return {0, UserTimeError::FinerThanMs};
    // Compared in 64 bits before the cast narrows it; INT_MAX ms is 596:31:23.647.
    if (us / 1000 > INT_MAX) return {0, UserTimeError::TooLarge};
    return {static_cast<int>(us / 1000), UserTimeError::None};
}

const char* user_time_error_text(UserTimeError error) {
    switch (error) {
        case UserTimeError::None:
            return "";
        case UserTimeError::Empty:
            return "no time given";
        case UserTimeError::Negative:
            return "a time cannot be negative";
        case UserTimeError::NotATime:
            return "not a time";
        case UserTimeError::FinerThanMs:
            return "clip points are whole milliseconds (at most 3 decimals)";
        case UserTimeError::TooLarge:
            return "too large (at most 596:31:23.647)";
    }
    // Reached only by a value outside the enumerators.
    return "not a time";
}

}  // namespace tonvale
