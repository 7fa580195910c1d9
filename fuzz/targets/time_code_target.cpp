// Time codes: parsing any text never fails, the narrow and wide forms agree,
// and every formatted position reads back as itself.

#include <climits>
#include <cstring>

#include "engine/time/time_code.h"
#include "fuzz/targets/fuzz_target.h"

namespace tonvale::fuzz {

std::string time_code_target(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int narrow = parse_time_code(text);
    std::u16string wide;
    for (unsigned char c : text) wide.push_back(static_cast<char16_t>(c));
    const int from_wide = parse_time_code(std::u16string_view(wide));
    if (narrow != from_wide)
        return "narrow " + std::to_string(narrow) + " != wide " + std::to_string(from_wide);

    // Any position the fuzzer names: format, then read back.
    int ms = 0;
    std::memcpy(&ms, data, size < sizeof ms ? size : sizeof ms);
    if (ms < 0) ms = ms == INT_MIN ? 0 : -ms;
    const std::string shown = format_time_code(ms);
    const int back = parse_time_code(shown);
    if (back != ms)
        return "'" + shown + "' reads back as " + std::to_string(back) + ", not " +
               std::to_string(ms);
    const std::u16string shown16 = format_time_code_u16(ms);
    if (parse_time_code(std::u16string_view(shown16)) != ms)
        return "wide form of '" + shown + "' differs";
    return {};
}

}  // namespace tonvale::fuzz
