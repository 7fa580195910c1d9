#include "engine/output_naming.h"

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
