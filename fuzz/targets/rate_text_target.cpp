// The format dialogs' rate texts: any text reads without fault, and every
// number written the way the lists write it reads back as itself.

#include <climits>
#include <cstdint>
#include <cstring>

#include "dialogs/rate_text.h"
#include "fuzz/targets/fuzz_target.h"

namespace tonvale::fuzz {

std::string rate_text_target(const std::uint8_t* data, std::size_t size) {
    (void)parse_rate_text(std::string_view(reinterpret_cast<const char*>(data), size));

    std::int32_t n = 0;
    std::memcpy(&n, data, size < sizeof n ? size : sizeof n);
    const std::string hz = std::to_string(n) + " Hz";
    if (parse_rate_text(hz) != n)
        return "'" + hz + "' read as " + std::to_string(parse_rate_text(hz));

    const std::int64_t bits = std::int64_t{n} * 1000;
    const int expected = bits > INT_MAX   ? INT_MAX
                         : bits < INT_MIN ? INT_MIN
                                          : static_cast<int>(bits);
    const std::string kbps = std::to_string(n) + " kbps";
    if (parse_rate_text(kbps) != expected)
        return "'" + kbps + "' read as " + std::to_string(parse_rate_text(kbps)) + ", not " +
               std::to_string(expected);
    return {};
}

}  // namespace tonvale::fuzz
