/*
 * Checks the functions that read and write the settings file, and those that decide which folder
 * it lives in. The Settings tests compare the values read, and often the exact bytes left on disk,
 * mostly for files they write themselves in a temporary folder. The SettingsPath tests hand a
 * program folder and a user folder to choose_settings_path and then use the returned path with the
 * same read and write functions. Two of them need a read-only tmpfs mount and are skipped where
 * mounting is not permitted.
 */
#include "i18n/settings_file.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "i18n/paths.h"
#include "i18n/profile.h"
#include "tests/i18n/mounts.h"
#include "tests/support/fixtures.h"

namespace tonvale {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(Settings, FreshStartGivesEveryDefault) {
    TempDir dir;
    const std::string path = dir.file("setting.ini");
    EXPECT_TRUE(read_open_folder_when_done(path));
    const auto names = read_language_names(path);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kLanguageNameDefaults[i]);
    EXPECT_EQ(read_language_file_name(path), "english.ini");
    EXPECT_EQ(read_output_folder(path), "");
    EXPECT_FALSE(fs::exists(path)) << "reading must not create the file";

    // Closing the window saves the (empty) output folder: the file appears
    // with a [PATH] section.
    ASSERT_TRUE(write_output_folder("", path));
    // The exact text matters: the write adds its own section and no others, so the folder flag and
    // the language keep falling back to their defaults.
    EXPECT_EQ(read_file(path), "[PATH]\nname=\n");
}

// A settings file that is junk, too big or not a file at all reads as the
// defaults; a junk file's own values are never half read.
TEST(Settings, UnreadableFilesGiveTheDefaults) {
    TempDir dir;
    const std::string junk = dir.file("junk.ini");
    std::string bytes(4096, '\0');
    // The steps run 0, 131, 11, 142 and so on. Since 251 is prime, each value from 0 to 250 turns
    // up, including NUL bytes and sequences that are not valid UTF-8.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) % 251);
    write_file(junk, bytes);
    const std::string big = dir.file("big.ini");
    // The values come first and are well formed, so a reader that merely stopped at the size limit
    // would return german.ini and /music. The padding alone is as long as the limit, and the text
    // before it takes the file over.
    write_file(big, "[LANGUAGE]\nfile=german.ini\n[PATH]\nname=/music\n" +
                        std::string(kMaxProfileFileBytes, ';'));
    const std::string folder = dir.file("folder.ini");
    fs::create_directories(folder);
    const std::string empty_values = dir.file("empty.ini");
    // A key that is present with an empty value must fall back just like a missing one.
    write_file(empty_values, "[LANGUAGE]\nname1=\nfile=\n");
    for (const std::string& path : {junk, big, folder, empty_values}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(read_open_folder_when_done(path));
        EXPECT_EQ(read_language_file_name(path), "english.ini");
        EXPECT_EQ(read_language_names(path)[0], "English");
        EXPECT_EQ(read_output_folder(path), "");
    }
}

TEST(Settings, OnlyExactlyOneOpensTheFolder) {
    struct Case {
        const char* stored;
        bool open;
    };
    // Outer spaces and one pair of quotes are dropped before the value is compared, but the
    // comparison is by text, so 01 and 1.0 do not count as one. An empty value is false here,
    // whereas a missing key reads as true.
    const Case cases[] = {{"1", true},    {" 1 ", true},   {"\"1\"", true}, {"0", false},
                          {"yes", false}, {"true", false}, {"01", false},   {"1.0", false},
                          {"", false},    {"I", false},    {"１", false}};
    TempDir dir;
    const std::string path = dir.file("setting.ini");
    for (const Case& c : cases) {
        write_file(path, std::string("[DIR]\nopen=") + c.stored + "\n");
        EXPECT_EQ(read_open_folder_when_done(path), c.open) << "open=" << c.stored;
    }
    ASSERT_TRUE(write_open_folder_when_done(false, path));
    EXPECT_EQ(read_file(path), "[DIR]\nopen=0\n");
    ASSERT_TRUE(write_open_folder_when_done(true, path));
    EXPECT_EQ(read_file(path), "[DIR]\nopen=1\n");
}

TEST(Settings, LanguageSwitchWritesTheFileName) {
    TempDir dir;
    const std::string path = dir.file("setting.ini");
    const std::string before =
        "[DIR]\nopen=1\n[LANGUAGE]\nname1=English\nfile=english.ini\n"
        "[PATH]\nname=/music\n";
    write_file(path, before);
    EXPECT_EQ(read_language_file_name(path), "english.ini");
    ASSERT_TRUE(write_language_file_name("german.ini", path));
    EXPECT_EQ(read_language_file_name(path), "german.ini");
    std::string expected = before;
    // The 11 is the length of "english.ini". Replacing just that in the old text shows that the
    // other sections, keys and their order survive the write.
    expected.replace(expected.find("english.ini"), 11, "german.ini");
    EXPECT_EQ(read_file(path), expected);
}

TEST(Settings, OutputFolderKeepsAnyName) {
    TempDir dir;
    const std::string path = dir.file("setting.ini");
    // Read back plainly, a trailing space would be trimmed and outer quotes stripped, so the write
    // has to protect such names. All the folders go to one file, each replacing the one before.
    const std::string folders[] = {"/home/田中/音楽",       "/srv/موسيقى",     "/mnt/Müller Señor",
                                   "/tmp/ trailing space ", "/tmp/\"quoted\"", "/tmp/a=b;c[d]"};
    for (const std::string& folder : folders) {
        ASSERT_TRUE(write_output_folder(folder, path)) << folder;
        EXPECT_EQ(read_output_folder(path), folder);
    }
    // A name with a line break cannot be stored; the old value stays.
    EXPECT_FALSE(write_output_folder("/tmp/a\n[DIR]\nopen=0", path));
    EXPECT_EQ(read_output_folder(path), folders[std::size(folders) - 1]);
    // The refused name carried open=0 on a line of its own. Had it reached the file, this would
    // read false; with no such key the default, true, still holds.
    EXPECT_TRUE(read_open_folder_when_done(path));
}

TEST(Settings, ShippedFileHoldsTheDefaults) {
    const std::string path = test::source_dir() + "/res/setting.ini";
    // Loading is checked first because a missing file would also give the default values tested
    // below.
    ASSERT_TRUE(Profile::read(path).loaded()) << path;
    EXPECT_TRUE(is_valid_utf8(read_file(path)));
    EXPECT_TRUE(read_open_folder_when_done(path));
    EXPECT_EQ(read_language_file_name(path), "english.ini");
    EXPECT_EQ(read_output_folder(path), "");
    // read_output_folder returns an empty string for a missing key and for an empty one, so only
    // find can tell them apart.
    EXPECT_NE(Profile::read(path).find("PATH", "name"), nullptr) << "[PATH] name must be there";
    const std::array<std::string, kLanguageCount> own_names = {
        "English", "Español", "Deutsch", "Français", "Italiano", "日本語",
        "Magyar",  "Türkçe",  "العربية", "Română",   "繁體中文"};
    EXPECT_EQ(read_language_names(path), own_names);
}

TEST(SettingsPath, ModuleFolderIsTheExecutablesFolder) {
    const std::string folder = module_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    // The C library sets this name to the running program's own file name, so the folder must
    // contain the test binary itself.
    EXPECT_TRUE(fs::exists(folder + "/" + program_invocation_short_name)) << folder;
}

TEST(SettingsPath, UserConfigFolder) {
    // The values are copied because later setenv calls may invalidate these pointers. Afterwards
    // the pointers only tell whether a variable was set at all.
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    const std::string saved_xdg = old_xdg ? old_xdg : "";
    const std::string saved_home = old_home ? old_home : "";

    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(user_config_folder(), "/cfg/tonvale");
    // A relative XDG_CONFIG_HOME is ignored and the folder under HOME is used instead.
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    EXPECT_EQ(user_config_folder(), "/home/someone/.config/tonvale");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(user_config_folder(), "/home/someone/.config/tonvale");
    unsetenv("HOME");
    EXPECT_EQ(user_config_folder(), "");

    // Both variables are unset at this point, so one that was unset at the start needs no
    // restoring.
    if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    if (old_home) setenv("HOME", saved_home.c_str(), 1);
}

TEST(SettingsPath, WritableProgramFolderKeepsItsOwnFile) {
    TempDir dir;
    const std::string exe = dir.file("bin");
    fs::create_directory(exe);
    EXPECT_EQ(choose_settings_path(exe, dir.file("config")), exe + "/setting.ini");
    EXPECT_FALSE(fs::exists(dir.file("config")));
}

TEST(SettingsPath, ReadOnlyProgramFolderMovesToTheUsersFolder) {
    TempDir dir;
    const std::string exe = dir.file("bin");
    fs::create_directory(exe);
    // A read-only mount also stops root, which plain permission bits would not. The shipped file
    // is written after mounting, since the mount hides what the folder held before.
    test::TmpfsMount fs_mount(exe, "64k");
    if (!fs_mount.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::string shipped = "[DIR]\nopen=1\n[LANGUAGE]\nname6=日本語\nfile=english.ini\n";
    write_file(exe + "/setting.ini", shipped);
    ASSERT_TRUE(fs_mount.make_read_only());

    // None of these folder levels exists yet, so choosing the path has to create them before it
    // can copy the file.
    const std::string config = dir.file("home/.config/tonvale");
    const std::string path = choose_settings_path(exe, config);
    EXPECT_EQ(path, config + "/setting.ini");
    EXPECT_EQ(read_file(path), shipped) << "the user's copy starts as the shipped file";
    EXPECT_EQ(fs::directory_iterator(config)->path().filename(), "setting.ini")
        << "nothing but the copy is left in the folder";

    // The user's file is used from now on and never seeded again.
    ASSERT_TRUE(write_language_file_name("german.ini", path));
    EXPECT_EQ(choose_settings_path(exe, config), path);
    EXPECT_EQ(read_language_file_name(path), "german.ini");
    EXPECT_EQ(read_file(exe + "/setting.ini"), shipped);

    // No user folder to be had: the shipped file is still read.
    EXPECT_EQ(choose_settings_path(exe, ""), exe + "/setting.ini");
    // The parent of the wanted folder is a regular file, so the folder cannot be created and the
    // choice falls back to the program folder.
    const std::string blocked = dir.file("blocked");
    write_file(blocked, "a file where a folder should be");
    EXPECT_EQ(choose_settings_path(exe, blocked + "/tonvale"), exe + "/setting.ini");
}

TEST(SettingsPath, ReadOnlyProgramFolderWithoutShippedFile) {
    TempDir dir;
    const std::string exe = dir.file("bin");
    fs::create_directory(exe);
    test::TmpfsMount fs_mount(exe, "64k");
    if (!fs_mount.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    ASSERT_TRUE(fs_mount.make_read_only());
    const std::string config = dir.file("config/tonvale");
    // With nothing to copy, the user's path is still returned, and reading from it gives the
    // defaults.
    const std::string path = choose_settings_path(exe, config);
    EXPECT_EQ(path, config + "/setting.ini");
    EXPECT_TRUE(read_open_folder_when_done(path));
    ASSERT_TRUE(write_output_folder("/music", path)) << "the first write creates the user's file";
    EXPECT_EQ(read_output_folder(path), "/music");
}

}  // namespace
}  // namespace tonvale
