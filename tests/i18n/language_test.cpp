/*
 * Checks the path from a language choice to the texts a program shows: a settings file names a
 * language file, that file is loaded, and texts are looked up by section and key with built-in
 * English behind them. Some tests read the shipped files from the source tree, others write small
 * files into a temporary folder. load_language_path replaces the texts that language_text returns,
 * so tests using that pair load a file before they look anything up.
 */
#include "i18n/language.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "i18n/paths.h"
#include "i18n/profile.h"
#include "i18n/settings_file.h"
#include "tests/support/fixtures.h"

namespace tonvale {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Points into the source tree, so the tests do not depend on language files having been copied
// beside the executable, where language_file_path looks.
std::string shipped_language(std::string_view file_name) {
    return test::source_dir() + "/res/languages/" + std::string(file_name);
}

TEST(Language, PositionsCompareExactly) {
    const char* names[] = {"english.ini", "spanish.ini",  "german.ini",           "french.ini",
                           "italian.ini", "japanese.ini", "hungarian.ini",        "turkish.ini",
                           "arabic.ini",  "romanian.ini", "chinese_tradition.ini"};
    // The position is the index in this order, so reordering the files would change which language
    // a position selects. names needs at least kLanguageCount entries, since the loop indexes it
    // up to that count.
    for (int i = 0; i < kLanguageCount; ++i) {
        EXPECT_EQ(language_position(names[i]), i) << names[i];
        EXPECT_EQ(language_file_at(i), names[i]);
    }
    // Other letter case, an outer blank, a missing extension or a folder in front each make the
    // name unknown. Nothing is trimmed or folded here, unlike section and key names inside a file.
    for (const char* other : {"English.ini", "GERMAN.INI", "english.ini ", " english.ini",
                              "english", "", "languages/english.ini", "chinese.ini"}) {
        EXPECT_EQ(language_position(other), -1) << "'" << other << "'";
    }
    // The positions just outside both ends give an empty name instead of reading past the list.
    EXPECT_EQ(language_file_at(-1), "");
    EXPECT_EQ(language_file_at(kLanguageCount), "");
}

TEST(Language, FilePathLiesBesideTheExecutable) {
    EXPECT_EQ(language_file_path("german.ini"), module_folder() + "/languages/german.ini");
    EXPECT_EQ(language_file_path(""), module_folder() + "/languages/");
}

TEST(Language, EveryShippedFileIsCompleteAndValid) {
    for (std::string_view name : kLanguageFiles) {
        const std::string path = shipped_language(name);
        const std::string bytes = read_file(path);
        ASSERT_FALSE(bytes.empty()) << path;
        // Receives the length of the byte order mark, so the UTF-8 check below can start behind
        // it; it is used as an offset into bytes.
        std::size_t bom = 0;
        const TextEncoding encoding = detect_encoding(bytes, &bom);
        if (encoding == TextEncoding::utf16le_bom) {
            // UTF-16 takes two bytes per unit and the mark itself takes two, so the whole file
            // must have an even length.
            EXPECT_EQ(bytes.size() % 2, 0u) << name << ": odd length for UTF-16";
        } else {
            EXPECT_TRUE(is_valid_utf8(std::string_view(bytes).substr(bom)))
                << name << " is not valid UTF-8";
        }

        const LanguageTexts texts = LanguageTexts::read(path);
        for (const LanguageKey& k : kLanguageKeys) {
            EXPECT_FALSE(texts.text(k.section, k.key).empty())
                << name << ": " << k.section << "/" << k.key << " is missing or empty";
        }
        EXPECT_EQ(texts.text("APPLICATION", "name"), "Tonvale") << name;
        EXPECT_EQ(texts.text("APPLICATION", "version"), "1.0.0") << name;
        EXPECT_EQ(texts.text("APPLICATION", "url"), "help/index.html") << name;
        // Texts glued to other text keep their space: "MP3 files (*.mp3)",
        // and TISHI/wj + file name does not run the name into the word.
        EXPECT_TRUE(texts.text("JIEMIAN", "mp3wj").ends_with(' ')) << name;
        EXPECT_TRUE(texts.text("JIEMIAN", "sywj").ends_with(' ')) << name;
        const std::string& wj = texts.text("TISHI", "wj");
        // A full-width colon is accepted in place of the space, as in the Japanese text
        // "追加できません：".
        EXPECT_TRUE(wj.ends_with(' ') || wj.ends_with("：")) << name << ": wj='" << wj << "'";
    }
}

// A text named twice in the table would be read twice and one of its names
// would never reach a control; a constant reads the text of its own key.
TEST(LanguageTable, EveryKeyOnceAndConstantsReadTheirKey) {
    // The pair is the identity, not the key alone: ksjq stands in both HINT and JIEMIAN with
    // different texts.
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const LanguageKey& k : kLanguageKeys) {
        EXPECT_TRUE(seen.emplace(k.section, k.key).second) << k.section << "/" << k.key << " twice";
    }
    // Without a file, a LanguageTexts holds the built-in English, so the lookups below need no
    // load.
    const LanguageTexts english;
    EXPECT_EQ(english.text(texts::cut_failed), "The clip could not be cut.");
    EXPECT_EQ(english.text(texts::cut_tip), english.text("HINT", "ksjq"));
    EXPECT_EQ(english.text(texts::start_time_label), english.text("JIEMIAN", "ksjq"));
}

// Two language files side by side, one lacking keys the other has.
class LanguageFiles : public testing::Test {
  protected:
    void SetUp() override {
        write_file(english_,
                   "[APPLICATION]\nname=Tonvale\nversion=1.0.0\n"
                   "[JIEMIAN]\nmp3jq=Cut\nksjq=Start:\n"
                   "[TISHI]\nwj=\"Cannot add \"\nwx=(not audio).\n"
                   "[HINT]\nksjq=Cut the selection\nbf=Play\n");
        // The mark, the lower-case section and the upper-case key are deliberate variations: name
        // must still be found as APPLICATION/name. ksjq is left out of both sections, and TISHI is
        // absent altogether.
        write_file(partial_,
                   "\xEF\xBB\xBF[application]\nNAME=Tonvale\n"
                   "[JIEMIAN]\nmp3jq=Schneiden\n"
                   "[HINT]\nbf=Wiedergabe\n");
    }
    // Must stay above the two paths: members are initialised in the order of declaration, and both
    // initialisers call dir_.file().
    TempDir dir_;
    std::string english_ = dir_.file("english.ini");
    std::string partial_ = dir_.file("german.ini");
};

TEST_F(LanguageFiles, MissingKeysFallBackToEnglish) {
    load_language_path(english_);
    EXPECT_EQ(language_text("JIEMIAN", "mp3jq"), "Cut");
    EXPECT_EQ(language_text("JIEMIAN", "ksjq"), "Start:");
    EXPECT_EQ(language_text("HINT", "ksjq"), "Cut the selection");  // same key, other section
    // The quotes around "Cannot add " in the file keep its trailing blank, which would otherwise
    // be trimmed and run the file name into the word.
    EXPECT_EQ(language_text("TISHI", "wj") + "a.mkv" + " " + language_text("TISHI", "wx"),
              "Cannot add a.mkv (not audio).");

    // A load replaces the earlier file's texts as a whole. ksjq therefore becomes the built-in
    // "Start time:" below, not the "Start:" of the file loaded before.
    load_language_path(partial_);
    EXPECT_EQ(language_text("JIEMIAN", "mp3jq"), "Schneiden");
    EXPECT_EQ(language_text("jiemian", "MP3JQ"), "Schneiden");
    EXPECT_EQ(language_text("HINT", "bf"), "Wiedergabe");
    EXPECT_EQ(language_text("APPLICATION", "name"), "Tonvale");
    // What the file does not give is the built-in English.
    EXPECT_EQ(language_text("APPLICATION", "version"), "1.0.0");
    EXPECT_EQ(language_text("JIEMIAN", "ksjq"), "Start time:");
    EXPECT_EQ(language_text("HINT", "ksjq"), "Cut the selected part");
    EXPECT_EQ(language_text("TISHI", "wj"), "Cannot add ");
    // A key that is in neither the file nor the built-in table gives an empty text.
    EXPECT_EQ(language_text("TISHI", "nosuchkey"), "");
}

// A language file that is missing, a folder, junk or too big gives every
// text in English, never an empty window.
TEST_F(LanguageFiles, UnreadableFileGivesEveryTextInEnglish) {
    std::string junk(4096, '\0');
    // 251 is prime, so each run of 251 bytes holds the values 0 to 250 once, in scattered order:
    // 0, 131, 11 and so on. The first bytes form no byte order mark.
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 131) % 251);
    write_file(dir_.file("junk.ini"), junk);
    // The header and entry come on top of kMaxProfileFileBytes semicolons, which puts the file 21
    // bytes over the limit. The valid entry stands at the front, so reading just a first part of
    // the file would show up as "Wiedergabe".
    write_file(dir_.file("big.ini"),
               "[HINT]\nbf=Wiedergabe\n" + std::string(kMaxProfileFileBytes, ';'));
    // For a language text, present but empty counts as missing, whereas Profile::get returns the
    // empty value.
    write_file(dir_.file("empty.ini"), "[HINT]\nbf=\n");
    for (const std::string& path :
         {dir_.file("languages/"), dir_.file("missing.ini"), dir_.file("junk.ini"),
          dir_.file("big.ini"), dir_.file("empty.ini")}) {
        SCOPED_TRACE(path);
        // Loads a good file before each bad one, so that a failed load which kept the previous
        // texts would be noticed, for example by "Start:" in place of "Start time:".
        load_language_path(english_);
        ASSERT_EQ(language_text("HINT", "bf"), "Play");
        load_language_path(path);
        for (const LanguageKey& k : kLanguageKeys) {
            EXPECT_EQ(language_text(k.section, k.key), k.english) << k.section << "/" << k.key;
        }
    }
}

// The built-in English is the shipped English file, text for text.
TEST(Language, BuiltInEnglishIsTheShippedEnglishFile) {
    // Read as a plain Profile, because LanguageTexts fills gaps with the built-in English and
    // would hide a key that the file lacks.
    const Profile shipped = Profile::read(shipped_language("english.ini"));
    ASSERT_TRUE(shipped.loaded());
    for (const LanguageKey& k : kLanguageKeys) {
        EXPECT_EQ(shipped.get(k.section, k.key), k.english) << k.section << "/" << k.key;
    }
}

TEST(LanguageSwitch, FromEnglishToGerman) {
    TempDir dir;
    const std::string settings = dir.file("setting.ini");
    // Works on a copy, since the test rewrites the language name and must leave the source tree
    // alone.
    write_file(settings, read_file(test::source_dir() + "/res/setting.ini"));

    const std::string current = read_language_file_name(settings);
    ASSERT_EQ(language_position(current), 0);
    load_language_path(shipped_language(current));
    const Profile english = Profile::read(shipped_language("english.ini"));
    EXPECT_EQ(language_text("JIEMIAN", "mp3jq"), english.get("JIEMIAN", "mp3jq"));

    const int german = 2;
    ASSERT_TRUE(write_language_file_name(language_file_at(german), settings));
    EXPECT_EQ(read_language_file_name(settings), "german.ini");
    // Takes the name back from the settings file instead of using "german.ini" directly, so the
    // test covers the whole way from the stored choice to the texts.
    load_language_path(shipped_language(read_language_file_name(settings)));
    const Profile shipped_german = Profile::read(shipped_language("german.ini"));
    for (const LanguageKey& k : kLanguageKeys) {
        // The plain Profile has no English behind it: a key missing from the German file would
        // give "" there and English here, and fail.
        EXPECT_EQ(language_text(k.section, k.key), shipped_german.get(k.section, k.key))
            << k.section << "/" << k.key;
    }
    // Guards against a switch that changes nothing, which equal German and English files would
    // otherwise hide.
    EXPECT_NE(language_text("JIEMIAN", "mp3jq"), english.get("JIEMIAN", "mp3jq"));
}

TEST(LanguageTexts, ReadFromUtf16File) {
    TempDir dir;
    const std::string path = dir.file("japanese.ini");
    const std::u16string text = u"[HINT]\r\nbf=再生\r\n[TISHI]\r\nwj=追加できません：\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        // Low byte first, to match the FF FE mark: U+518D becomes 8D 51.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    write_file(path, bytes);
    const LanguageTexts texts = LanguageTexts::read(path);
    EXPECT_EQ(texts.text("HINT", "bf"), "再生");
    EXPECT_EQ(texts.text("TISHI", "wj"), "追加できません：");
    EXPECT_EQ(texts.text("HINT", "bftz"), "Stop");  // not in the file: English
}

}  // namespace
}  // namespace tonvale
