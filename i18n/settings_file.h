#pragma once
// The keys of setting.ini and their defaults. Each accessor reads or writes
// the file at once, key by key; nothing is cached. `path` is the settings
// file, settings_path() unless a caller (a test) names another.
//
// A missing, unreadable, oversized (see kMaxProfileFileBytes) or non-regular
// file reads as every default.
//
// Writes are not reported to the user: a false result only says that the
// file was left as it was.

#include <array>
#include <string>
#include <string_view>

#include "i18n/paths.h"

namespace tonvale {

inline constexpr std::string_view kDirSection = "DIR";
inline constexpr std::string_view kOpenKey = "open";  // "1" opens the output folder
inline constexpr std::string_view kOpenDefault = "1";
inline constexpr std::string_view kLanguageSection = "LANGUAGE";
inline constexpr std::string_view kLanguageFileKey = "file";  // e.g. "english.ini"
inline constexpr std::string_view kLanguageFileDefault = "english.ini";
inline constexpr std::string_view kPathSection = "PATH";
inline constexpr std::string_view kOutputFolderKey = "name";  // full path, no trailing "/"
inline constexpr int kLanguageCount = 11;

// The language box's names, position 0 ... 10, when setting.ini gives none.
inline constexpr std::array<std::string_view, kLanguageCount> kLanguageNameDefaults = {
    "English", "Español", "Deutsch", "Français", "Italiano", "日本語",
    "Magyar",  "Türkçe",  "العربية", "Română",   "繁體中文",
};

// [DIR] open: true only when the value is exactly "1" (default "1"); "yes",
// "true", "01" or "1.0" mean no.
bool read_open_folder_when_done(const std::string& path = settings_path());
// Writes "1" or "0".
bool write_open_folder_when_done(bool open, const std::string& path = settings_path());

// [LANGUAGE] name1 ... name11: the display names for the language box,
// position 0 ... 10 (default, also for an empty value: kLanguageNameDefaults).
std::array<std::string, kLanguageCount> read_language_names(
    const std::string& path = settings_path());

// [LANGUAGE] file: the current language file's name (default, also for an
// empty value: "english.ini").
std::string read_language_file_name(const std::string& path = settings_path());
bool write_language_file_name(std::string_view file_name,
                              const std::string& path = settings_path());

// [PATH] name: the output folder (default empty).
std::string read_output_folder(const std::string& path = settings_path());
bool write_output_folder(std::string_view folder, const std::string& path = settings_path());

}  // namespace tonvale
