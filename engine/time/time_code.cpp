/*
 * Turns millisecond counts into clock text and reads such text back, for narrow and UTF-16 strings
 * alike. Formatting is done once in narrow characters and then widened, while both parsers share
 * one template that locates the separators, reads a number after each and sums in 64 bits.
 * Malformed text is never reported: a field without digits counts as 0.
 */
#include "engine/time/time_code.h"

#include <climits>
#include <cstdint>
#include <cstdio>

namespace tonvale {
namespace {

template <typename Char>
bool is_blank(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// strtol-like read of the text starting at `pos`, clamped to 32-bit long the
// way the window program's platform reads it.
template <typename Char>
std::int64_t read_long(std::basic_string_view<Char> text, std::size_t pos) {
    if (pos == std::basic_string_view<Char>::npos) return 0;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Stopping one past the maximum lets a negated overflow still reach INT32_MIN; a positive
        // one is cut to INT32_MAX below.
        if (value > INT32_MAX) value = std::int64_t{INT32_MAX} + 1;  // keep it bounded
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return value;
}

template <typename Char>
int parse_impl(std::basic_string_view<Char> text) {
    using View = std::basic_string_view<Char>;
    const std::size_t first_colon = text.find(Char(':'));
    const std::size_t last_colon = text.rfind(Char(':'));
    const std::size_t first_dot = text.find(Char('.'));
    // A sign belongs to its own field only: "-1:30:00" is -3600 + 1800 seconds, so -1800000.
    const std::int64_t hours = read_long(text, 0);
    const std::int64_t minutes = first_colon == View::npos ? 0 : read_long(text, first_colon + 1);
    const std::int64_t seconds = last_colon == View::npos ? 0 : read_long(text, last_colon + 1);
    const std::int64_t fraction = first_dot == View::npos ? 0 : read_long(text, first_dot + 1);
    // At most ~7.7e15 in magnitude: fits int64 without overflow.
    const std::int64_t total = (hours * 3600 + minutes * 60 + seconds) * 1000 + fraction;
    // The largest exact value is "596:31:23.647"; "597:00:00" would be 2149200000 and saturates.
    if (total > INT_MAX) return INT_MAX;
    if (total < INT_MIN) return INT_MIN;
    return static_cast<int>(total);
}

}  // namespace

std::string format_time_code(int ms) {
    if (ms < 0) ms = 0;
    char buf[32];
    // For 5025007 the minutes are 5025 % 3600 = 1425, then 1425 / 60 = 23, giving "01:23:45.007".
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", ms / 3600000, (ms / 1000) % 3600 / 60,
                  (ms / 1000) % 60, ms % 1000);
    return buf;
}

std::u16string format_time_code_u16(int ms) {
    const std::string narrow = format_time_code(ms);  // digits, ':' and '.' only
    return std::u16string(narrow.begin(), narrow.end());
}

int parse_time_code(std::string_view text) { return parse_impl(text); }
int parse_time_code(std::u16string_view text) { return parse_impl(text); }

}  // namespace tonvale
