/*
 * Turns split points or a fixed part length into a list of contiguous parts, and builds the names
 * those parts' files get. Both ways of making a list check their input first and return either an
 * error text with no parts, or parts that run from 0 to the input's length without a gap. Names
 * come from the part's own title or else the input's, after characters unfit for a file name are
 * replaced. Nothing here keeps state between calls.
 */
#include "engine/split/split_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tonvale {
namespace {

// Boundaries closer than this are the same point: clip points are whole
// milliseconds.
constexpr double kSamePoint_s = 0.0005;

PartList refuse(std::string why) {
    PartList list;
    list.error = std::move(why);
    return list;
}

// Expects points already ascending and inside the length, and does not check. n points give n + 1
// parts, so no points give one part spanning the whole input.
PartList between(const std::vector<double>& points, double length_s) {
    PartList list;
    double start = 0.0;
    for (std::size_t i = 0; i <= points.size(); ++i) {
        SplitPart part;
        part.start_s = start;
        part.end_s = i < points.size() ? points[i] : length_s;
        part.track = static_cast<int>(i) + 1;
        list.parts.push_back(part);
        start = part.end_s;
    }
    return list;
}

}  // namespace

std::string clean_name(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Tested as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char
        // and count as control characters.
        out += (c == '/' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    return out;
}

std::string seconds_text(double seconds) {
    // Rounding to whole milliseconds before splitting into fields lets carries through: 59.9996
    // gives 01:00.000, not 00:60.000.
    const long long ms = std::llround(std::max(seconds, 0.0) * 1000.0);
    const long long h = ms / 3'600'000, m = ms / 60'000 % 60, s = ms / 1000 % 60, f = ms % 1000;
    char text[48];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", h, m, s, f);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", m, s, f);
    return text;
}

PartList parts_at_times(const std::vector<double>& times_s, double length_s) {
    if (!(length_s > 0)) return refuse("the input's length is unknown");
    if (times_s.empty()) return refuse("no split point given");
    if (times_s.size() + 1 > static_cast<std::size_t>(kMaxSplitParts))
        return refuse("more than " + std::to_string(kMaxSplitParts) + " parts");
    double before = 0.0;
    for (const double t : times_s) {
        // Written as a negated comparison so that NaN is refused too.
        if (!(t > kSamePoint_s) || t >= length_s - kSamePoint_s)
            return refuse("split point " + seconds_text(t) + " is not inside the input (0 to " +
                          seconds_text(length_s) + ")");
        if (t <= before + kSamePoint_s && before > 0)
            return refuse("split point " + seconds_text(t) + " does not come after " +
                          seconds_text(before));
        before = t;
    }
    return between(times_s, length_s);
}

PartList parts_every(double every_s, double length_s) {
    if (!(length_s > 0)) return refuse("the input's length is unknown");
    if (!(every_s >= 0.001)) return refuse("a part must be at least a millisecond long");
    // The small subtraction keeps a quotient rounded just above a whole number from counting one
    // part more.
    const double count = std::ceil(length_s / every_s - 1e-9);
    if (count > kMaxSplitParts)
        return refuse("parts of " + seconds_text(every_s) + " would make more than " +
                      std::to_string(kMaxSplitParts) + " parts");
    // A probe that counts an encoder's padding makes a file a few
    // milliseconds longer than its audio: a tail shorter than a second (or
    // than half a part, for parts under two seconds) is no part of its own
    // and joins the part before it.
    const double min_tail = std::min(1.0, every_s / 2.0);
    std::vector<double> points;
    for (int k = 1; k < static_cast<int>(count); ++k) {
        const double t = k * every_s;
        // With 10.3 s in parts of 5 s, the point at 10 lies past 9.3 and is dropped, leaving 0 to
        // 5 and 5 to 10.3.
        if (t <= length_s - min_tail) points.push_back(t);
    }
    return between(points, length_s);
}

std::string part_file_title(const SplitPart& part, std::string_view input_title, int count) {
    int digits = 2;
    // Widens the number with the part count, so names sort in track order: two digits up to 99
    // parts, three from 100.
    for (int c = count; c >= 100; c /= 10) ++digits;
    char number[16];
    std::snprintf(number, sizeof number, "%0*d", digits, part.track);
    std::string title = clean_name(part.title);
    if (!title.empty()) {
        std::string name = std::string(number) + " - " + title;
        return name;
    }
    std::string base = clean_name(input_title);
    while (!base.empty() && base.front() == '.') base.erase(0, 1);
    if (base.empty()) return number;
    return base + " " + number;
}

}  // namespace tonvale
