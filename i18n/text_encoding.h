#pragma once
// Conversions between the encodings an INI file may use. Every string in
// memory is UTF-8; files may be UTF-8 (with or without a byte order mark) or
// UTF-16 little endian with a byte order mark.

#include <string>
#include <string_view>

namespace tonvale {

enum class TextEncoding {
    utf8,         // no byte order mark
    utf8_bom,     // EF BB BF
    utf16le_bom,  // FF FE
};

// The encoding a file's first bytes announce, and the length of the mark.
TextEncoding detect_encoding(std::string_view bytes, std::size_t* bom_length);

// The byte order mark of an encoding (empty for plain UTF-8).
std::string_view byte_order_mark(TextEncoding encoding);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// UTF-16 LE code units (as bytes, odd trailing byte ignored) to UTF-8; an
// unpaired surrogate becomes U+FFFD.
std::string utf16le_to_utf8(std::string_view bytes);

// Well-formed UTF-8 to UTF-16 LE bytes (ill-formed input is sanitized first).
std::string utf8_to_utf16le(std::string_view text);

// `text` cut to at most `max_chars` code points, never inside a sequence.
std::string_view cut_utf8(std::string_view text, std::size_t max_chars);

}  // namespace tonvale
