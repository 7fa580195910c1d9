#pragma once
// The language files and the texts kept from the current one.
//
// A language file is an INI file in data_folder() + "/languages/" with the
// sections APPLICATION, JIEMIAN, TISHI and HINT. A text is named by section
// and key (written SECTION/key); a missing file, section or key gives the
// empty text, and nothing falls back to another language.

#include <array>
#include <string>
#include <string_view>

#include "i18n/settings.h"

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
// ends in "/languages/" and names no file, so every text reads empty.
std::string language_file_path(std::string_view file_name);

struct LanguageKey {
    std::string_view section;
    std::string_view key;
};

// Every key a language file holds. The same key in two sections is two
// texts (JIEMIAN/ksjq and HINT/ksjq).
// clang-format off
inline constexpr std::array<LanguageKey, 68> kLanguageKeys = {{
    {"APPLICATION", "name"}, {"APPLICATION", "version"}, {"APPLICATION", "url"},
    // main window
    {"JIEMIAN", "yy"}, {"JIEMIAN", "zysybrj"}, {"JIEMIAN", "zb"}, {"JIEMIAN", "ksjq"},
    {"JIEMIAN", "jsjq"}, {"JIEMIAN", "jqsj"}, {"JIEMIAN", "symtwj"}, {"JIEMIAN", "mp3wj"},
    {"JIEMIAN", "sywj"}, {"JIEMIAN", "output"}, {"JIEMIAN", "nykyzjsr"}, {"JIEMIAN", "mp3jq"},
    {"JIEMIAN", "mp3hb"}, {"JIEMIAN", "ywj"}, {"JIEMIAN", "kssj"}, {"JIEMIAN", "jssj"},
    {"JIEMIAN", "scgs"}, {"JIEMIAN", "zt"}, {"JIEMIAN", "tfwj"}, {"JIEMIAN", "scsywj"},
    {"JIEMIAN", "up"}, {"JIEMIAN", "down"},
    // progress window
    {"JIEMIAN", "dqwj"}, {"JIEMIAN", "tz"}, {"JIEMIAN", "zgwj"}, {"JIEMIAN", "dkml"},
    // output settings dialog
    {"JIEMIAN", "cssz"}, {"JIEMIAN", "yzfa"}, {"JIEMIAN", "ypcs"}, {"JIEMIAN", "bmq"},
    {"JIEMIAN", "ypzl"}, {"JIEMIAN", "cyl"}, {"JIEMIAN", "td"}, {"JIEMIAN", "qd"},
    {"JIEMIAN", "qx"},
    // messages
    {"TISHI", "wj"}, {"TISHI", "wx"}, {"TISHI", "qxtjsp"}, {"TISHI", "mlbcz"}, {"TISHI", "zslgwj"},
    {"TISHI", "wjwc"}, {"TISHI", "wjwczg"}, {"TISHI", "wj1"}, {"TISHI", "sb"}, {"TISHI", "wc"},
    {"TISHI", "jqcg"}, {"TISHI", "jqsb"}, {"TISHI", "hbcg"}, {"TISHI", "hbsb"}, {"TISHI", "bnzjhb"},
    // tooltips
    {"HINT", "tjspwj"}, {"HINT", "sc"}, {"HINT", "ksjq"}, {"HINT", "hbcygwj"}, {"HINT", "bf"},
    {"HINT", "zanting"}, {"HINT", "bftz"}, {"HINT", "bfjqdl"}, {"HINT", "szksjqd"},
    {"HINT", "szjsjqd"}, {"HINT", "djsbzj"}, {"HINT", "cssz"}, {"HINT", "szscml"}, {"HINT", "dkml"},
    {"HINT", "bz"},
}};
// clang-format on

// The texts of every key of kLanguageKeys as read from one language file,
// each cut to 999 characters. Value type; cheap enough to read at each
// opening of a dialog.
class LanguageTexts {
  public:
    LanguageTexts() = default;  // every text empty

    // Reads the file at `path`; whatever cannot be read is empty.
    static LanguageTexts read(const std::string& path);

    // The text of SECTION/key (names compared without regard to ASCII
    // case); empty for a key that is not in kLanguageKeys or not in the file.
    const std::string& text(std::string_view section, std::string_view key) const;

  private:
    std::array<std::string, kLanguageKeys.size()> texts_;
};

// The process-wide kept texts. load_language() replaces them with those of
// data_folder()/languages/`file_name`; load_language_path() with those of
// a file named by its full path. Until the first load every text is empty.
// Safe to call from any thread; the window calls them on its own.
void load_language(std::string_view file_name);
void load_language_path(const std::string& path);

// SECTION/key of the kept texts (a copy: a later load does not change it).
std::string language_text(std::string_view section, std::string_view key);

}  // namespace tonvale
