#pragma once
// Reading the format dialogs' list texts ("128 kbps", "44100 Hz") as numbers.
// Threads: any (a pure function).

#include <string_view>

namespace tonvale {

// "N kbps" (N may have a fraction) gives N × 1000 truncated toward zero;
// otherwise the integer before the first " Hz". Numbers are read as the C
// library reads them in the "C" locale (leading blanks skipped, reading stops
// at the first character that cannot continue the number); an empty text, a
// text with neither unit, or one without digits before its unit gives 0.
// Results outside the range of int saturate.
int parse_rate_text(std::string_view text);

}  // namespace tonvale
