/*
 * Turns a list text with a unit into an integer: a kbps number is read as a double, multiplied by
 * 1000 and clamped by saturate, while a Hz number is read as a whole number and clamped in place.
 */
#include "dialogs/rate_text.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace tonvale {

namespace {

// The "C" locale, so a user's locale with a decimal comma changes nothing.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t{});
    return loc;
}

// The range tests come before the cast because converting NaN or an out-of-range double to int is
// undefined. Inside the range, 127999.9 becomes 127999.
int saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);  // truncates toward zero
}

}  // namespace

int parse_rate_text(std::string_view text) {
    if (text.empty()) return 0;
    if (const auto k = text.find(" kbps"); k != std::string_view::npos) {
        const std::string number(text.substr(0, k));
        const double v = strtod_l(number.c_str(), nullptr, c_locale());
        return saturate(v * 1000.0);
    }
    const auto h = text.find(" Hz");
    if (h == std::string_view::npos || h == 0) return 0;
    const std::string number(text.substr(0, h));
    errno = 0;
    const long v = strtol_l(number.c_str(), nullptr, 10, c_locale());
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace tonvale
