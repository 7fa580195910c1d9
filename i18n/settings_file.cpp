/*
 * Ties each setting to its section, key and default, and leaves parsing and rewriting to the
 * profile functions. No state is shared except the file itself.
 */
#include "i18n/settings_file.h"

#include "i18n/profile.h"

namespace tonvale {

bool read_open_folder_when_done(const std::string& path) {
    // A missing key gives "1" and so true, but a present, empty "open=" reads as "" and gives
    // false.
    return read_profile_string(path, kDirSection, kOpenKey, kOpenDefault) == "1";
}

bool write_open_folder_when_done(bool open, const std::string& path) {
    return write_profile_string(path, kDirSection, kOpenKey, open ? "1" : "0");
}

std::array<std::string, kLanguageCount> read_language_names(const std::string& path) {
    // One read of the file serves all eleven lookups.
    const Profile profile = Profile::read(path);
    std::array<std::string, kLanguageCount> names;
    for (int i = 0; i < kLanguageCount; ++i) {
        names[i] = profile.get(kLanguageSection, "name" + std::to_string(i + 1));
        // get uses its default only for a missing key, so "name3=" also arrives here empty and
        // becomes "Deutsch".
        if (names[i].empty()) names[i] = std::string(kLanguageNameDefaults[i]);
    }
    return names;
}

std::string read_language_file_name(const std::string& path) {
    std::string name = read_profile_string(path, kLanguageSection, kLanguageFileKey);
    return name.empty() ? std::string(kLanguageFileDefault) : name;
}

bool write_language_file_name(std::string_view file_name, const std::string& path) {
    return write_profile_string(path, kLanguageSection, kLanguageFileKey, file_name);
}

std::string read_output_folder(const std::string& path) {
    return read_profile_string(path, kPathSection, kOutputFolderKey);
}

bool write_output_folder(std::string_view folder, const std::string& path) {
    return write_profile_string(path, kPathSection, kOutputFolderKey, folder);
}

}  // namespace tonvale
