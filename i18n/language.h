#pragma once
// The language files and the texts kept from the current one.
//
// A language file is an INI file in data_folder() + "/languages/" with the
// sections APPLICATION, JIEMIAN, TISHI and HINT. A text is named by section
// and key (written SECTION/key); a text the file does not give (a missing,
// unreadable or junk file, a missing section or key) reads as the program's
// built-in English text, so no control is ever left without words.

#include <array>
#include <string>
#include <string_view>

#include "i18n/settings_file.h"
#include "i18n/texts.h"

namespace tonvale {

// The eleven language files, by position in the language box.
inline constexpr std::array<std::string_view, kLanguageCount> kLanguageFiles = {
    "english.ini",           "spanish.ini",   "german.ini",  "french.ini", "italian.ini",
    "japanese.ini",          "hungarian.ini", "turkish.ini", "arabic.ini", "romanian.ini",
    "chinese_tradition.ini",
};

// The position of `file_name` in kLanguageFiles, compared exactly (letter
// case included); -1 when it is none of them.
int language_position(std::string_view file_name);

// The file name at `position`, or "" when the position is not 0 ... 10.
std::string_view language_file_at(int position);

// data_folder() + "/languages/" + file_name. With an empty name the path
// ends in "/languages/" and names no file, so every text reads English.
std::string language_file_path(std::string_view file_name);

// The texts of every key of kLanguageKeys as read from one language file,
// each cut to 999 characters. Value type; cheap enough to read at each
// opening of a dialog.
class LanguageTexts {
  public:
    LanguageTexts();  // every text English

    // Reads the file at `path`; whatever it does not give is English.
    static LanguageTexts read(const std::string& path);

    // The text of SECTION/key (names compared without regard to ASCII
    // case); empty for a key that is not in kLanguageKeys.
    const std::string& text(std::string_view section, std::string_view key) const;
    // The text of a key of the table (texts::cut_failed).
    const std::string& text(const LanguageKey& key) const { return text(key.section, key.key); }

  private:
    std::array<std::string, kLanguageKeys.size()> texts_;
};

// The process-wide kept texts. load_language() replaces them with those of
// data_folder()/languages/`file_name`; load_language_path() with those of
// a file named by its full path. Until the first load every text is English.
// Safe to call from any thread; the window calls them on its own.
void load_language(std::string_view file_name);
void load_language_path(const std::string& path);

// SECTION/key of the kept texts (a copy: a later load does not change it).
std::string language_text(std::string_view section, std::string_view key);
inline std::string language_text(const LanguageKey& key) {
    return language_text(key.section, key.key);
}

}  // namespace tonvale
