#pragma once
// INI ("profile") files read and written key by key.
//
// A file is lines of "[section]" and "key=value". Section and key names match
// without regard to ASCII letter case; whitespace around names and values is
// dropped, and a value wrapped in a pair of matching quotes (" or ') loses
// them. A line that is neither (a comment, junk, a line without "=") is
// skipped when reading and kept as it is when writing. When a section or a
// key appears twice, the first one counts, for reading and for writing.
//
// Files may be UTF-8 with or without a byte order mark, or UTF-16 LE with a
// byte order mark; every string in and out is UTF-8. A value read is cut to
// kMaxProfileValueChars code points, and ill-formed UTF-8 in a file reads as
// U+FFFD.
//
// Every function here may be called from any thread; nothing is cached
// between calls. Concurrent writers of the same file do not corrupt it (each
// write replaces the whole file at once) but the last one wins.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "i18n/text_encoding.h"

namespace tonvale {

inline constexpr std::size_t kMaxProfileValueChars = 999;

// Files larger than this are not read (every value gives its default) and
// never rewritten. A settings or language file is a few kilobytes; anything
// near this size is junk, and reading it would only slow the start.
inline constexpr std::size_t kMaxProfileFileBytes = 1u << 20;

// Every value of one file, read once: for callers that look up many keys.
class Profile {
  public:
    Profile() = default;

    // Reads `path`. A missing, unreadable, oversized or non-regular file gives
    // an empty profile (loaded() false), never an error.
    static Profile read(const std::string& path);

    bool loaded() const { return loaded_; }
    TextEncoding encoding() const { return encoding_; }

    // The value of `key` in the first `section` of that name, or nullptr.
    const std::string* find(std::string_view section, std::string_view key) const;

    // The value, or `default_value` (cut like a value) when there is none.
    std::string get(std::string_view section, std::string_view key,
                    std::string_view default_value = {}) const;

  private:
    bool loaded_ = false;
    TextEncoding encoding_ = TextEncoding::utf8;
    std::unordered_map<std::string, std::string> values_;  // folded "section\nkey" -> value
};

// One value from `path`: Profile::read(path).get(section, key, default_value).
std::string read_profile_string(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view default_value = {});

// Sets `key` of `section` to `value` in `path`, creating the file, the section
// or the key when missing and replacing only that one value otherwise: every
// other byte of the file (lines, comments, line ends, byte order mark and
// encoding) stays as it was. A value that would not read back unchanged
// (leading or trailing whitespace, wrapping quotes) is written in quotes.
//
// The new file is written beside the old one and renamed over it, so a crash
// or a full disk leaves either the old file or the new one, never a part.
// When `path` is a symbolic link, the file it names is replaced.
//
// Returns false, changing nothing, when the names or the value cannot be
// stored (empty names (names are trimmed), a line break or NUL anywhere, "]" in a
// section name, "=" in a key or a key starting with "[" or ";", ill-formed
// UTF-8), when the existing file cannot be read whole, or when the new one
// cannot be written.
bool write_profile_string(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value);

}  // namespace tonvale
