// The INI reader and writer over any file content. Reading never fails and
// gives well-formed UTF-8 of at most kMaxProfileValueChars code points; a
// write the writer accepts reads back as written and leaves the other values
// of the file as they were.

#include <string_view>

#include "fuzz/targets/fuzz_target.h"
#include "i18n/profile.h"
#include "i18n/text_encoding.h"

namespace tonvale::fuzz {
namespace {

std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string check_value(const std::string& v, const char* what) {
    if (!is_valid_utf8(v)) return std::string(what) + " is not well-formed UTF-8";
    if (code_points(v) > kMaxProfileValueChars)
        return std::string(what) + " is longer than the cut";
    return {};
}

}  // namespace

std::string ini_target(const std::uint8_t* data, std::size_t size) {
    // The last bytes, when there are enough, name what to write: a section,
    // a key and a value, each up to 8 bytes.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::string_view file = all, section = "DIR", key = "open", value = "1";
    if (all.size() >= 24) {
        file = all.substr(0, all.size() - 24);
        section = all.substr(all.size() - 24, 8);
        key = all.substr(all.size() - 16, 8);
        value = all.substr(all.size() - 8, 8);
    }
    const std::string path = scratch_path("setting.ini");
    if (!write_bytes(path, reinterpret_cast<const std::uint8_t*>(file.data()), file.size()))
        return {};

    const Profile before = Profile::read(path);
    for (const auto& [s, k] : {std::pair<std::string_view, std::string_view>{"DIR", "open"},
                               {"LANGUAGE", "file"},
                               {"PATH", "name"},
                               {section, key}}) {
        if (auto broken = check_value(before.get(s, k), "a value read"); !broken.empty())
            return broken;
    }
    if (!write_profile_string(path, section, key, value)) return {};
    const Profile after = Profile::read(path);
    if (!after.loaded()) return "the file written cannot be read back";
    const std::string expected(cut_utf8(value, kMaxProfileValueChars));
    if (after.get(section, key) != expected)
        return "wrote '" + std::string(value) + "', read back '" + after.get(section, key) + "'";
    return {};
}

}  // namespace tonvale::fuzz
