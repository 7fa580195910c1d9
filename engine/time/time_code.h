#pragma once
// Times (engine/time/): clip positions shown and typed in the window (this
// header) and times typed on the command line (user_time.h).
//
// Clip positions: whole milliseconds, shown and typed as hh:mm:ss.mmm.
// One implementation serves UTF-8 text and the window's UTF-16 text.

#include <string>
#include <string_view>

namespace tonvale {

// "%02d:%02d:%02d.%03d" of hours (no wrap), minutes, seconds, milliseconds.
// Negative input is treated as 0.
std::string format_time_code(int ms);
std::u16string format_time_code_u16(int ms);

// hours ":" minutes ":" seconds "." fraction, each field read like strtol
// (leading blanks, optional sign, digits; 0 when none). The fraction counts
// milliseconds as written: "00:00:01.5" is 1005. A missing field counts 0;
// the result saturates at the range of int.
int parse_time_code(std::string_view text);
int parse_time_code(std::u16string_view text);

}  // namespace tonvale
