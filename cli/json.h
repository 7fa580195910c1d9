#pragma once
#include <string>
#include <string_view>

namespace tonvale::cli {

// A JSON string literal (quotes included) for UTF-8 text; bytes that are not
// valid UTF-8 are passed through as \u00XX escapes of the byte.
std::string json_string(std::string_view text);

}  // namespace tonvale::cli
