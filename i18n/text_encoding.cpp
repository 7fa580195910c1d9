/*
 * Converts text between UTF-8 and UTF-16 LE, recognizes and supplies byte order marks, and cuts
 * UTF-8 to a length. One strict decoder underlies validation, repair and encoding to UTF-16, so
 * these agree on what is ill-formed. Bad input does not make a conversion fail: it turns into
 * U+FFFD. Cutting is looser and looks at continuation bytes alone.
 */
#include "i18n/text_encoding.h"

#include <cstdint>

namespace tonvale {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`; returns its length in bytes, or 0 when the
// sequence there is ill-formed.
std::size_t decode_utf8(std::string_view s, std::size_t pos, char32_t* out) {
    // Reads s[pos] unchecked, so `pos` must be below s.size(). `*out` is set only on success.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > s.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes through 0x2 and 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` rejects overlong forms: C0 80 decodes to 0, below the 0x80 where two-byte sequences
    // begin. Surrogates and values past 0x10FFFF are ill-formed in UTF-8 too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_utf16le_unit(std::string& out, std::uint16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

}  // namespace

TextEncoding detect_encoding(std::string_view bytes, std::size_t* bom_length) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        *bom_length = 3;
        return TextEncoding::utf8_bom;
    }
    if (bytes.starts_with("\xFF\xFE")) {
        *bom_length = 2;
        return TextEncoding::utf16le_bom;
    }
    *bom_length = 0;
    return TextEncoding::utf8;
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view byte_order_mark(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::utf8_bom:
            return "\xEF\xBB\xBF";
        case TextEncoding::utf16le_bom:
            return "\xFF\xFE";
        case TextEncoding::utf8:
            break;
    }
    return {};
}

bool is_valid_utf8(std::string_view text) {
    char32_t cp;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = decode_utf8(text, pos, &cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::string sanitize_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    char32_t cp;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = decode_utf8(text, pos, &cp);
        if (len == 0) {
            append_utf8(out, kReplacement);
            // Skips one byte, not the whole broken sequence: E2 82 41 becomes two U+FFFD and then
            // "A", so a good character after the damage survives.
            ++pos;
        } else {
            out.append(text.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

std::string utf16le_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The division drops an odd last byte.
    const std::size_t units = bytes.size() / 2;
    auto unit_at = [&](std::size_t i) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint16_t u = unit_at(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint16_t low = unit_at(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // An unpaired surrogate uses up one unit, so the unit after it is still decoded on its
        // own.
        append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : char32_t(u));
    }
    return out;
}

std::string utf8_to_utf16le(std::string_view text) {
    // Sanitizing first guarantees that decode_utf8 returns a nonzero length below; with 0, `pos`
    // would stand still and the loop would not end.
    const std::string clean = sanitize_utf8(text);
    std::string out;
    out.reserve(clean.size() * 2);
    char32_t cp;
    for (std::size_t pos = 0; pos < clean.size();) {
        pos += decode_utf8(clean, pos, &cp);
        if (cp >= 0x10000) {
            // 0x1F600 becomes 0xF600, whose upper ten bits, 0x3D, give D83D and lower ten, 0x200,
            // give DE00.
            cp -= 0x10000;
            append_utf16le_unit(out, static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            append_utf16le_unit(out, static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            append_utf16le_unit(out, static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

std::string_view cut_utf8(std::string_view text, std::size_t max_chars) {
    std::size_t pos = 0;
    for (std::size_t count = 0; pos < text.size() && count < max_chars; ++count) {
        // A character is counted as one byte plus the continuation bytes after it, so the cut does
        // not split a sequence: "aé" keeps one byte for `max_chars` 1 and all three for 2.
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return text.substr(0, pos);
}

}  // namespace tonvale
