#include "engine/output/output_naming.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

using namespace tonvale;
using tonvale::test::TempDir;

TEST(OutputNaming, TitleAndExtension) {
    struct Case {
        const char* path;
        const char* title;  // nullptr: no title can be made
        const char* ext;
    } cases[] = {
        {"/music/song.mp3", "song", ".mp3"},
        {"/music/a.b.mp3", "a.b", ".mp3"},
        {"song.FLAC", "song", ".FLAC"},
        {"/music/noext", nullptr, ""},
        {"/mu.sic/noext", nullptr, ""},  // a dot in a folder is not the file's
        {"/music/.mp3", "", ".mp3"},
        {"/music/trailing.", "trailing", "."},
        {"/музыка/песня 1.ogg", "песня 1", ".ogg"},
    };
    for (const auto& c : cases) {
        const auto title = path_title(c.path);
        if (c.title) {
            ASSERT_TRUE(title.has_value()) << c.path;
            EXPECT_EQ(*title, c.title) << c.path;
        } else {
            EXPECT_FALSE(title.has_value()) << c.path;
        }
        EXPECT_EQ(path_extension(c.path), c.ext) << c.path;
    }
}

TEST(OutputNaming, UniquePathSkipsTakenNames) {
    TempDir dir;
    const std::string folder = dir.path().string();
    EXPECT_EQ(unique_output_path(folder, "song", ".mp3"), folder + "/song.mp3");

    test::write_file(dir.file("song.mp3"), "x");
    EXPECT_EQ(unique_output_path(folder, "song", ".mp3"), folder + "/song(0).mp3");

    test::write_file(dir.file("song(0).mp3"), "x");
    EXPECT_EQ(unique_output_path(folder, "song", ".mp3"), folder + "/song(1).mp3");

    // A folder or a dangling link of that name is taken too.
    mkdir(dir.file("song(1).mp3").c_str(), 0755);
    symlink("/nonexistent/target", dir.file("song(2).mp3").c_str());
    EXPECT_EQ(unique_output_path(folder, "song", ".mp3"), folder + "/song(3).mp3");

    // A trailing "/" on the folder is not doubled; a title with dots keeps them.
    EXPECT_EQ(unique_output_path(folder + "/", "a.b", ".mp3"), folder + "/a.b.mp3");
    test::write_file(dir.file("a.b.mp3"), "x");
    EXPECT_EQ(unique_output_path(folder, "a.b", ".mp3"), folder + "/a.b(0).mp3");

    // Without an extension the number goes at the end.
    test::write_file(dir.file("plain"), "x");
    EXPECT_EQ(unique_output_path(folder, "plain", ""), folder + "/plain(0)");
}

TEST(OutputNaming, LongNamesAreShortenedKeepingTheNumberAndTheExtension) {
    const std::string e = "\xc3\xa9";  // "é", two bytes
    const struct {
        std::string title;
        std::string extension;
        long n;
        std::size_t max;
        std::string expected;
    } cases[] = {
        {"song", ".mp3", -1, 255, "song.mp3"},       {"song", ".mp3", 3, 255, "song(3).mp3"},
        {"abcdefgh", ".flac", -1, 10, "abcde.flac"}, {"abcdefgh", ".flac", 12, 10, "a(12).flac"},
        {e + e + e, ".mp3", -1, 9, e + e + ".mp3"},  // never half a character
        {e + e + e, ".mp3", 0, 9, e + "(0).mp3"},    {"plain", "", 1, 6, "pla(1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbered_file_name(c.title, c.extension, c.n, c.max), c.expected);
    }
}

TEST(OutputNaming, NextNumberedPathGoesOnFromTheNumberItCarries) {
    EXPECT_EQ(next_numbered_path("/tmp/a.mp3"), "/tmp/a(0).mp3");
    EXPECT_EQ(next_numbered_path("/tmp/a(4).mp3"), "/tmp/a(5).mp3");
    EXPECT_EQ(next_numbered_path("/tmp/a(x).mp3"), "/tmp/a(x)(0).mp3");
    EXPECT_EQ(next_numbered_path("/tmp/plain"), "/tmp/plain(0)");
}
