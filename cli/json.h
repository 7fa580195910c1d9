#pragma once
#include <string>
#include <string_view>

namespace tonvale::cli {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// A JSON string literal (quotes included), always valid UTF-8: each byte that
// is not part of well-formed UTF-8 becomes U+FFFD, so the text is shown but
// cannot be given back exactly from it (see hex_bytes).
std::string json_string(std::string_view text);

// The bytes of `text` as lowercase hex, two digits a byte: the exact form of
// a name that is not valid UTF-8.
std::string hex_bytes(std::string_view text);

}  // namespace tonvale::cli
