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
// ends in "/languages/" and names no file, so every text reads English.
std::string language_file_path(std::string_view file_name);

struct LanguageKey {
    std::string_view section;
    std::string_view key;
    // The built-in English text: what the key reads when the language file
    // does not give it (missing file, junk, a key left out).
    std::string_view english;
};

// Every key a language file holds, with its English text. The same key in
// two sections is two texts (JIEMIAN/ksjq and HINT/ksjq).
// clang-format off
inline constexpr std::array<LanguageKey, 71> kLanguageKeys = {{
    {"APPLICATION", "name", "Tonvale"},
    {"APPLICATION", "version", "1.0.0"},
    {"APPLICATION", "url", "help/index.html"},
    {"JIEMIAN", "yy", "Language"},
    {"JIEMIAN", "zysybrj", "Audio cutter and joiner"},
    {"JIEMIAN", "zb", "Ready"},
    {"JIEMIAN", "ksjq", "Start time:"},
    {"JIEMIAN", "jsjq", "End time:"},
    {"JIEMIAN", "jqsj", "Clip length:"},
    {"JIEMIAN", "symtwj", "All supported audio files"},
    {"JIEMIAN", "mp3wj", "MP3 files "},
    {"JIEMIAN", "sywj", "All files "},
    {"JIEMIAN", "output", "Output:"},
    {"JIEMIAN", "nykyzjsr", "Tip: you can type times into the white boxes as 00:00:00.000 (h:m:s.ms)."},
    {"JIEMIAN", "mp3jq", "Cut audio"},
    {"JIEMIAN", "mp3hb", "Merge audio"},
    {"JIEMIAN", "ywj", "Source file"},
    {"JIEMIAN", "kssj", "Start time"},
    {"JIEMIAN", "jssj", "End time"},
    {"JIEMIAN", "scgs", "Output format"},
    {"JIEMIAN", "zt", "Status"},
    {"JIEMIAN", "tfwj", "Drag audio files here to add them"},
    {"JIEMIAN", "scsywj", "Remove all files"},
    {"JIEMIAN", "up", "Move the selected file up"},
    {"JIEMIAN", "down", "Move the selected file down"},
    {"JIEMIAN", "dqwj", "Current file:"},
    {"JIEMIAN", "tz", "Stop"},
    {"JIEMIAN", "zgwj", "Overall:"},
    {"JIEMIAN", "dkml", "Open the output folder when finished"},
    {"JIEMIAN", "cssz", "Output Settings"},
    {"JIEMIAN", "yzfa", "Output format:"},
    {"JIEMIAN", "ypcs", "Audio parameters"},
    {"JIEMIAN", "bmq", "Encoder:"},
    {"JIEMIAN", "ypzl", "Bit rate:"},
    {"JIEMIAN", "cyl", "Sample rate:"},
    {"JIEMIAN", "td", "Channels:"},
    {"JIEMIAN", "qd", "OK"},
    {"JIEMIAN", "qx", "Cancel"},
    {"TISHI", "wj", "Cannot add "},
    {"TISHI", "wx", "(it is not a supported audio file)."},
    {"TISHI", "qxtjsp", "Please add an audio file first."},
    {"TISHI", "mlbcz", "The output folder does not exist. Please choose another folder."},
    {"TISHI", "zslgwj", "Please tick at least two files to merge."},
    {"TISHI", "wjwc", "done"},
    {"TISHI", "wjwczg", "of"},
    {"TISHI", "wj1", "files done"},
    {"TISHI", "sb", "Failed"},
    {"TISHI", "wc", "Done"},
    {"TISHI", "jqcg", "The clip was cut successfully."},
    {"TISHI", "jqsb", "The clip could not be cut."},
    {"TISHI", "hbcg", "The files were merged successfully."},
    {"TISHI", "hbsb", "The files could not be merged."},
    {"TISHI", "bnzjhb", "These files cannot be merged directly."},
    {"TISHI", "hbtz", "The merge was stopped. No file was written; the files are ticked again as they were."},
    {"TISHI", "hbsbwj", "The files could not be merged: \"%1\" failed (%2). No file was written; the files are ticked again as they were."},
    {"TISHI", "jqsbwj", "The clip could not be cut from \"%1\": %2."},
    {"HINT", "tjspwj", "Add audio files"},
    {"HINT", "sc", "Remove the selected file"},
    {"HINT", "ksjq", "Cut the selected part"},
    {"HINT", "hbcygwj", "Merge the ticked files into one MP3"},
    {"HINT", "bf", "Play"},
    {"HINT", "zanting", "Pause"},
    {"HINT", "bftz", "Stop"},
    {"HINT", "bfjqdl", "Play the selected part"},
    {"HINT", "szksjqd", "Set the start point to the play position"},
    {"HINT", "szjsjqd", "Set the end point to the play position"},
    {"HINT", "djsbzj", "Click or drag to change the play position"},
    {"HINT", "cssz", "Output settings"},
    {"HINT", "szscml", "Choose the output folder"},
    {"HINT", "dkml", "Open the output folder"},
    {"HINT", "bz", "Help"},
}};
// clang-format on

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

}  // namespace tonvale
