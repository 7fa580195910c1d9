/*
 * Checks reading and writing single values in ini-style profile files, mostly by writing exact
 * bytes to a temporary folder, calling the profile functions and comparing the bytes afterwards.
 * The read tests fix how sections, keys, quotes and defaults are treated. The write tests show
 * that one value changes while the rest of the file, its encoding and its permissions stay. The
 * last group covers binary, oversized and non-regular files, and folders that are missing,
 * read-only or full, where a failed write must leave the old contents in place.
 */
#include "i18n/profile.h"

#include <dirent.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/i18n/mounts.h"
#include "tests/support/fixtures.h"

namespace tonvale {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Names of the files in `dir`, to see that no temporary file is left behind.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // directory_iterator gives no fixed order, and callers compare the result with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// UTF-16 text as little-endian bytes.
std::string le_bytes(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        // The low byte goes first whatever the byte order of the machine, because the unit is
        // split by value and not copied from memory.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

TEST(ProfileRead, FollowsTheProfileRules) {
    TempDir dir;
    const std::string path = dir.file("rules.ini");
    // KEY2 shows the order of the steps: outer blanks go first, then one pair of quotes, and the
    // blanks inside the quotes stay. Lines above the first header belong to no section. The second
    // [alpha] is not merged into the first, so even onlyhere, which has no rival there, is not
    // found. A header without its closing bracket still opens a section.
    write_file(path,
               "; a comment=with equals\n"
               "orphan=before any section\n"
               "a line without an equals sign\n"
               "[Alpha]\n"
               "  Key1 =   value one  \r\n"
               "KEY2=  \"  quoted  \"  \n"
               "key3='single'\n"
               "key4=\"unbalanced\n"
               "empty=\n"
               "dup=first\n"
               "dup=second\n"
               "path=C:=D=E\n"
               "  [ Beta ]  \n"
               "x = 1\n"
               "[alpha]\n"
               "key1=from the duplicate section\n"
               "onlyhere=in the duplicate section\n"
               "[Gamma\n"
               "g=unclosed header\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Alpha", "Key1", "value one"},
        {"ALPHA", "key1", "value one"},      // names ignore letter case
        {" alpha ", " KEY1 ", "value one"},  // and surrounding blanks
        {"Alpha", "key2", "  quoted  "},     // quotes keep inner blanks
        {"Alpha", "key3", "single"},
        {"Alpha", "key4", "\"unbalanced"},
        {"Alpha", "empty", ""},       // present but empty: not the default
        {"Alpha", "dup", "first"},    // first key wins
        {"Alpha", "path", "C:=D=E"},  // split at the first "="
        {"Beta", "x", "1"},
        {"Alpha", "onlyhere", "DEFAULT"},  // first section wins
        {"Gamma", "g", "unclosed header"},
        {"Alpha", "a line without an equals sign", "DEFAULT"},
        {"Alpha", "orphan", "DEFAULT"},
        {"Alpha", "missing", "DEFAULT"},
        {"Missing", "key1", "DEFAULT"},
    };
    // Each case runs through both ways of reading, a Profile kept in memory and the one-call
    // function, which must agree.
    const Profile profile = Profile::read(path);
    EXPECT_TRUE(profile.loaded());
    for (const Case& c : cases) {
        EXPECT_EQ(profile.get(c.section, c.key, "DEFAULT"), c.expected)
            << "[" << c.section << "] " << c.key;
        EXPECT_EQ(read_profile_string(path, c.section, c.key, "DEFAULT"), c.expected)
            << "[" << c.section << "] " << c.key;
    }
}

TEST(ProfileRead, MissingFileGivesDefaults) {
    TempDir dir;
    EXPECT_FALSE(Profile::read(dir.file("none.ini")).loaded());
    EXPECT_EQ(read_profile_string(dir.file("none.ini"), "DIR", "open", "1"), "1");
    EXPECT_EQ(read_profile_string(dir.file("no/such/folder/x.ini"), "DIR", "open", "1"), "1");
    // Without a default argument, a missing value reads as the empty string.
    EXPECT_EQ(read_profile_string(dir.file("none.ini"), "DIR", "open"), "");
}

TEST(ProfileRead, ValuesAndDefaultsAreCutTo999Characters) {
    TempDir dir;
    const std::string path = dir.file("long.ini");
    // Tells a limit in characters from one in bytes: 999 characters of "é" are 1998 bytes, while a
    // limit of 999 bytes would stop in the middle of the 500th character.
    std::string accented;
    for (int i = 0; i < 1500; ++i) accented += "é";  // two bytes each
    write_file(path, "[S]\nascii=" + std::string(1000, 'a') + "\nwide=" + accented + "\n");
    EXPECT_EQ(read_profile_string(path, "S", "ascii"), std::string(999, 'a'));
    const std::string wide = read_profile_string(path, "S", "wide");
    EXPECT_EQ(wide.size(), 999u * 2) << "cut inside a character or at the wrong count";
    EXPECT_EQ(wide, accented.substr(0, 999 * 2));
    // The default goes through the same limit as a stored value: 1200 characters come back as 999.
    EXPECT_EQ(read_profile_string(path, "S", "none", std::string(1200, 'd')),
              std::string(999, 'd'));
}

// The same file contents in each encoding a profile may use.
struct EncodedText {
    std::string utf8;
    std::u16string utf16;
};
// Has to be a macro, because the encoding of a literal is fixed at compile time. Joining u"" with
// adjacent unprefixed literals makes the whole a UTF-16 literal, which also works when the
// argument is several literals in a row. The argument must therefore be literals, not a variable.
#define BOTH(s) \
    EncodedText { s, u"" s }

enum class Enc { utf8, utf8_bom, utf16 };

// Puts the byte order mark in front where the encoding has one, so the same text can serve as
// input and as expected output.
std::string encode_for_test(Enc enc, const EncodedText& text) {
    switch (enc) {
        case Enc::utf8:
            return text.utf8;
        case Enc::utf8_bom:
            return "\xEF\xBB\xBF" + text.utf8;
        case Enc::utf16:
            return "\xFF\xFE" + le_bytes(text.utf16);
    }
    // Reached just for a value that is none of the enumerators.
    return {};
}

class ProfileEncoding : public testing::TestWithParam<Enc> {};

TEST_P(ProfileEncoding, NonAsciiValuesSurviveWriteAndRead) {
    const Enc enc = GetParam();
    TempDir dir;
    const std::string path = dir.file("setting.ini");
    write_file(path, encode_for_test(enc, BOTH("; réglages — 設定\r\n"
                                               "[LANGUAGE]\r\n"
                                               "name6=日本語\r\n"
                                               "name9=العربية\r\n"
                                               "[PATH]\r\n"
                                               "name=/old\r\n"
                                               "[DIR]\r\n"
                                               "open=1\r\n")));
    EXPECT_EQ(read_profile_string(path, "LANGUAGE", "name6"), "日本語");
    EXPECT_EQ(read_profile_string(path, "language", "NAME9"), "العربية");

    // Mixes scripts with different UTF-8 lengths. The note sign lies above U+FFFF, so it takes
    // four bytes in UTF-8 and the surrogate pair D83C DFB5 in UTF-16.
    const std::string folder = "/home/ユーザー/音楽/موسيقى/Café Señor 🎵";
    ASSERT_TRUE(write_profile_string(path, "PATH", "name", folder));
    EXPECT_EQ(read_profile_string(path, "PATH", "name"), folder);
    // This key does not exist yet, so it is added at the end of [DIR], with the CRLF line end that
    // the rest of the file uses.
    ASSERT_TRUE(write_profile_string(path, "DIR", "extra", "Árvíztűrő tükörfúrógép"));
    EXPECT_EQ(read_profile_string(path, "DIR", "extra"), "Árvíztűrő tükörfúrógép");

    // Only the written values changed; the encoding, the mark and every other
    // byte are as they were.
    const std::string expected =
        encode_for_test(enc, BOTH("; réglages — 設定\r\n"
                                  "[LANGUAGE]\r\n"
                                  "name6=日本語\r\n"
                                  "name9=العربية\r\n"
                                  "[PATH]\r\n"
                                  "name=/home/ユーザー/音楽/موسيقى/Café Señor 🎵\r\n"
                                  "[DIR]\r\n"
                                  "open=1\r\n"
                                  "extra=Árvíztűrő tükörfúrógép\r\n"));
    // Compares raw bytes, because reading the values back would not reveal a lost mark, a changed
    // line end or a file converted to another encoding.
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(Profile::read(path).encoding(), enc == Enc::utf8       ? TextEncoding::utf8
                                              : enc == Enc::utf8_bom ? TextEncoding::utf8_bom
                                                                     : TextEncoding::utf16le_bom);
}

// The names from the lambda become part of the test names, so they must differ from each other and
// contain no character such as a hyphen.
INSTANTIATE_TEST_SUITE_P(AllEncodings, ProfileEncoding,
                         testing::Values(Enc::utf8, Enc::utf8_bom, Enc::utf16),
                         [](const testing::TestParamInfo<Enc>& info) {
                             switch (info.param) {
                                 case Enc::utf8:
                                     return std::string("Utf8");
                                 case Enc::utf8_bom:
                                     return std::string("Utf8Bom");
                                 case Enc::utf16:
                                     return std::string("Utf16le");
                             }
                             return std::string();
                         });

TEST(ProfileWrite, ChangesOnlyTheOneValue) {
    struct Case {
        const char* name;
        std::string before;  // "\x01" marks a file that does not exist
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // The mark tells a file that does not exist from one that is empty, which "" could not.
    const std::string none = "\x01";
    // A replaced line is written anew with the caller's spelling of the key and without the old
    // blanks, but keeps its own line end: "  OPEN = 0 \r\n" becomes "OPEN=1\r\n". A new key goes
    // behind the last entry of its section, before any blank line, or directly under the header if
    // there are no entries. Values that reading would trim or strip of quotes are wrapped in
    // double quotes, so 'q' is stored as "'q'" and reads back with its single quotes.
    const Case cases[] = {
        {"new file", none, "PATH", "name", "/x", "[PATH]\nname=/x\n"},
        {"empty value", none, "PATH", "name", "", "[PATH]\nname=\n"},
        {"replace", "[DIR]\nopen=0\n", "DIR", "open", "1", "[DIR]\nopen=1\n"},
        {"case, blanks, line ends and comments",
         "; keep me\n[dir]\r\n  OPEN = 0 \r\n; and me\r\n[X]\r\nopen=5\r\n", "DIR", "open", "1",
         "; keep me\n[dir]\r\nOPEN=1\r\n; and me\r\n[X]\r\nopen=5\r\n"},
        {"new key in a middle section", "[A]\nx=1\n\n[B]\ny=2", "A", "z", "3",
         "[A]\nx=1\nz=3\n\n[B]\ny=2"},
        {"new key in the last section", "[A]\nx=1\n\n[B]\ny=2", "B", "z", "3",
         "[A]\nx=1\n\n[B]\ny=2\nz=3\n"},
        {"new section", "[A]\nx=1\n\n[B]\ny=2", "C", "k", "v",
         "[A]\nx=1\n\n[B]\ny=2\n\n[C]\nk=v\n"},
        {"new section after a blank line", "[A]\nx=1\n\n", "C", "k", "v", "[A]\nx=1\n\n[C]\nk=v\n"},
        {"section without entries", "[A]\n; note\n[B]\n", "A", "k", "v", "[A]\nk=v\n; note\n[B]\n"},
        {"duplicate sections: the first", "[A]\nk=1\n[A]\nk=2\n", "a", "k", "9",
         "[A]\nk=9\n[A]\nk=2\n"},
        {"duplicate keys: the first", "[A]\nk=1\nk=2\n", "A", "K", "9", "[A]\nk=9\nk=2\n"},
        {"last line without a line end", "[A]\nk=1", "A", "k", "2", "[A]\nk=2"},
        {"value with blanks at its ends", "[A]\n", "A", "k", "  padded ", "[A]\nk=\"  padded \"\n"},
        {"value in quotes", "[A]\n", "A", "k", "'q'", "[A]\nk=\"'q'\"\n"},
        {"lines without equals kept", "junk\n[A]\nmore junk\nk=1\n", "A", "k", "2",
         "junk\n[A]\nmore junk\nk=2\n"},
    };
    // Each case gets a folder of its own, so the listing at the end can contain nothing from an
    // earlier case.
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("setting.ini");
        if (c.before != none) write_file(path, c.before);
        ASSERT_TRUE(write_profile_string(path, c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(read_file(path), c.after) << c.name;
        // The round trip matters most for padded and quoted values, which would come back altered
        // if they were stored as they are.
        EXPECT_EQ(read_profile_string(path, c.section, c.key, "DEFAULT"), c.value) << c.name;
        EXPECT_EQ(entries(dir.path().string()), std::vector<std::string>{"setting.ini"})
            << c.name << ": a temporary file was left";
    }
}

TEST(ProfileWrite, RefusesWhatCannotBeStoredAndChangesNothing) {
    struct Case {
        const char* name;
        std::string section;
        std::string key;
        std::string value;
    };
    // Stored as given, these would read back as something else. The first value would turn into
    // three lines with a section of its own, na=me would split at the first "=" into key na, and
    // ;name would become a comment. The key of two blanks counts as empty because names are
    // trimmed. The NUL case passes its length, since a string built from the bare literal would
    // end at the NUL.
    const Case cases[] = {
        {"line feed in value", "PATH", "name", "/a\n[LANGUAGE]\nfile=evil.ini"},
        {"carriage return in value", "PATH", "name", "/a\rb"},
        {"NUL in value", "PATH", "name", std::string("/a\0b", 4)},
        {"ill-formed UTF-8", "PATH", "name", "/a\xFF\xFE"},
        {"bracket in section", "PA]TH", "name", "x"},
        {"line feed in section", "PA\nTH", "name", "x"},
        {"equals in key", "PATH", "na=me", "x"},
        {"key like a section", "PATH", "[name", "x"},
        {"key like a comment", "PATH", ";name", "x"},
        {"empty key", "PATH", "  ", "x"},
        {"empty section", "", "name", "x"},
    };
    TempDir dir;
    const std::string path = dir.file("setting.ini");
    const std::string before = "[PATH]\nname=/keep\n";
    write_file(path, before);
    for (const Case& c : cases) {
        EXPECT_FALSE(write_profile_string(path, c.section, c.key, c.value)) << c.name;
        // Checked after each refusal, so a partial write is blamed on the case that caused it.
        EXPECT_EQ(read_file(path), before) << c.name;
    }
    // The refusal must come before the file is created, or an empty new.ini would be left.
    EXPECT_FALSE(write_profile_string(dir.file("new.ini"), "PATH", "name", "a\nb"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.ini")));
}

TEST(ProfileWrite, KeepsPermissionsAndWritesThroughLinks) {
    TempDir dir;
    const std::string real = dir.file("real.ini");
    const std::string link = dir.file("setting.ini");
    write_file(real, "[A]\nk=1\n");
    // 0640 is neither the 0644 that a new file commonly gets nor the 0600 of mkstemp, so a
    // replacement file with default permissions would be noticed.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // The relative target is resolved from the folder of the link, not from the working directory
    // of the test.
    ASSERT_EQ(symlink("real.ini", link.c_str()), 0);

    ASSERT_TRUE(write_profile_string(link, "A", "k", "2"));
    // Renaming a new file onto the link's own path would put a regular file in its place and leave
    // real.ini with the old value.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(real), "[A]\nk=2\n");
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ProfileBadInput, BinaryFile) {
    TempDir dir;
    const std::string path = dir.file("setting.ini");
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::string junk(64 * 1024, '\0');
    for (char& c : junk) c = static_cast<char>(rng() & 0xFF);
    // A random start of FF FE or EF BB BF would make the file count as marked text and change what
    // is being tested.
    junk[0] = '\x01';  // not a byte order mark
    write_file(path, junk);

    EXPECT_EQ(read_profile_string(path, "DIR", "open", "1"), "1");
    const Profile profile = Profile::read(path);
    // loaded() says that the bytes could be read, not that they make sense as a profile.
    EXPECT_TRUE(profile.loaded());
    ASSERT_TRUE(write_profile_string(path, "DIR", "open", "0"));
    EXPECT_EQ(read_profile_string(path, "DIR", "open", "1"), "0");
    const std::string after = read_file(path);
    // The new section goes behind the old bytes, which are not valid UTF-8 and would change if the
    // file were decoded and encoded again.
    EXPECT_EQ(after.substr(0, junk.size()), junk) << "the existing bytes were not kept";

    // A UTF-16 mark over an odd number of bytes and lone surrogates.
    write_file(path,
               std::string("\xFF\xFE", 2) + le_bytes(u"[A]\nk=") + std::string("\x00\xD8\x41", 3));
    // The bytes 00 D8 form the lone surrogate D800, which is replaced by U+FFFD, EF BF BD in
    // UTF-8. The final 41 has no second byte and adds nothing to the value.
    EXPECT_EQ(read_profile_string(path, "A", "k"), "\xEF\xBF\xBD");  // U+FFFD
}

TEST(ProfileBadInput, FileJustUnderTheSizeLimit) {
    TempDir dir;
    // In memory where possible: the test is about size, not about the disk.
    test::TmpfsMount memory(dir.path().string(), "48m");
    // The file must be created after the mount, which would otherwise hide it. Since memory is
    // declared after dir, it is also unmounted before dir is destroyed.
    const std::string path = dir.file("setting.ini");
    std::string big;
    // The 200 bytes leave room for what follows: the last filler line starts below this size and
    // has at most 115 bytes, and the [DIR] part adds 13.
    const std::size_t filler = kMaxProfileFileBytes - 200;
    big.reserve(kMaxProfileFileBytes);
    big += "[FILLER]\n";
    for (int i = 0; big.size() < filler; ++i) {
        big += "key" + std::to_string(i) + "=" + std::string(100, 'x') + "\n";
    }
    big += "[DIR]\nopen=0\n";
    ASSERT_LE(big.size() + 1, kMaxProfileFileBytes);  // room for the longer value written below
    write_file(path, big);
    EXPECT_EQ(read_profile_string(path, "DIR", "open", "1"), "0");
    EXPECT_EQ(read_profile_string(path, "FILLER", "key7"), std::string(100, 'x'));
    ASSERT_TRUE(write_profile_string(path, "DIR", "open", "1"));
    const std::string after = read_file(path);
    // "1" replaces "0", so the length must stay the same.
    EXPECT_EQ(after.size(), big.size());
    // Leaves out the last three bytes, "=0" and the line feed, where the new value stands.
    EXPECT_EQ(after.substr(0, big.size() - 3), big.substr(0, big.size() - 3));
    EXPECT_EQ(read_profile_string(path, "DIR", "open"), "1");
}

TEST(ProfileBadInput, OversizedDirectoryAndPipeAreNotRead) {
    TempDir dir;
    const std::string huge = dir.file("huge.ini");
    write_file(huge, "[DIR]\nopen=0\n");
    // Extends the file with zero bytes to one byte over the limit, without writing them out. The
    // entry at the front stays valid, so reading just the first part would give "0" instead of the
    // default.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kMaxProfileFileBytes) + 1), 0);
    EXPECT_EQ(read_profile_string(huge, "DIR", "open", "1"), "1");
    EXPECT_FALSE(write_profile_string(huge, "DIR", "open", "1"));
    // A refused write must not cut the file down to a size that would be accepted next time.
    EXPECT_EQ(std::filesystem::file_size(huge), kMaxProfileFileBytes + 1);

    const std::string folder = dir.file("folder.ini");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(read_profile_string(folder, "DIR", "open", "1"), "1");
    EXPECT_FALSE(write_profile_string(folder, "DIR", "open", "1"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    const std::string pipe = dir.file("pipe.ini");
    // Nothing opens the other end, so a blocking open of the pipe would hang the test instead of
    // failing it. This holds for the write below too, which has to read the old contents first or
    // refuse the path.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(read_profile_string(pipe, "DIR", "open", "1"), "1");  // must not wait for a writer
    EXPECT_FALSE(write_profile_string(pipe, "DIR", "open", "1"));
}

TEST(ProfileBadInput, MissingFolder) {
    TempDir dir;
    const std::string path = dir.file("gone/setting.ini");
    // A missing folder is an error for the writer; it is not created on the way.
    EXPECT_FALSE(write_profile_string(path, "PATH", "name", "/x"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone")));
    EXPECT_EQ(read_profile_string(path, "PATH", "name", "d"), "d");
}

// Uses a read-only mount because permission bits do not stop root from writing, and the tests run
// as root.
TEST(ProfileBadInput, ReadOnlyFolder) {
    TempDir dir;
    const std::string mnt = dir.file("ro");
    std::filesystem::create_directory(mnt);
    // Declared after dir, so it is unmounted before the temporary folder goes away.
    test::TmpfsMount fs(mnt, "64k");
    if (!fs.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::string path = mnt + "/setting.ini";
    const std::string before = "[PATH]\nname=/keep\n";
    // Has to come before the remount, after which the test could not create the file either.
    write_file(path, before);
    ASSERT_TRUE(fs.make_read_only());

    EXPECT_FALSE(write_profile_string(path, "PATH", "name", "/new"));
    // Covers creating a file, where the call above covers changing one.
    EXPECT_FALSE(write_profile_string(mnt + "/other.ini", "PATH", "name", "/new"));
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(read_profile_string(path, "PATH", "name"), "/keep");
    EXPECT_EQ(entries(mnt), std::vector<std::string>{"setting.ini"});
}

TEST(ProfileBadInput, FullDiskLosesNothing) {
    TempDir dir;
    const std::string mnt = dir.file("full");
    std::filesystem::create_directory(mnt);
    test::TmpfsMount fs(mnt, "64k");
    if (!fs.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::string path = mnt + "/setting.ini";
    const std::string before = "[DIR]\nopen=1\n[PATH]\nname=/keep\n";
    // Written before the filler, since afterwards there would be no room for it.
    write_file(path, before);
    {
        // Fill the file system to the last byte.
        FILE* filler = std::fopen((mnt + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        // fwrite returns less than a full block once the file system has no more room, which ends
        // the loop.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        // Closing flushes what stdio still buffers, so the file system is full before the write
        // under test begins.
        std::fclose(filler);
    }
    // The value has 901 characters, under the limit of 999, so its length is no reason to refuse
    // it. A writer that emptied the old file before finding room for the new text would lose /keep
    // here.
    EXPECT_FALSE(write_profile_string(path, "PATH", "name", "/" + std::string(900, 'n')));
    EXPECT_EQ(read_file(path), before);
    // The listing shows that a temporary file started on the full disk is removed again. The outer
    // parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(entries(mnt), (std::vector<std::string>{"filler", "setting.ini"}));
}

}  // namespace
}  // namespace tonvale
