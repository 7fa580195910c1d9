// The output file's own writes beside FFmpeg's I/O context: appending a range
// of another file (inside the kernel, or through a buffer between file
// systems) and cutting the file back, each followed by ordinary writes.

#include "engine/output/output_file.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include "tests/support/fixtures.h"

namespace tonvale {
namespace {

using test::TempDir;

std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

void put(OutputFile& out, const std::string& bytes) {
    avio_write(out.io(), reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<int>(bytes.size()));
}

TEST(OutputFile, AppendsRangesOfOtherFilesAndCutsBack) {
    TempDir dir;
    const std::filesystem::path other_fs = dir.path() / "other";
    test::MountedFolder mount(other_fs, "size=8m");
    const std::string source = pattern(3 << 20);
    std::vector<std::filesystem::path> sources = {dir.path() / "source.bin"};
    if (mount.mounted()) sources.push_back(other_fs / "source.bin");
    for (const auto& path : sources) {
        SCOPED_TRACE(path.string());
        test::write_file(path.string(), source);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string final_path = (dir.path() / "out.bin").string();
        {
            OutputFile out;
            ASSERT_EQ(out.create(final_path), 0);
            put(out, "head");
            ASSERT_EQ(out.append_from(fd, 1000, 2 << 20), 0);
            put(out, "middle");
            const std::int64_t kept = avio_tell(out.io());
            put(out, pattern(5000));
            ASSERT_EQ(out.append_from(fd, 7, 100000), 0);
            ASSERT_EQ(out.truncate_to(kept), 0);  // the last two writes are gone
            put(out, "tail");
            ASSERT_EQ(out.finish(), 0);
            ASSERT_EQ(out.publish(final_path), 0);
            EXPECT_TRUE(test::read_file(final_path) ==
                        "head" + source.substr(1000, 2 << 20) + "middle" + "tail");
            std::filesystem::remove(final_path);
        }
        {
            // A range past the end of the source is a failed write.
            OutputFile out;
            ASSERT_EQ(out.create(final_path), 0);
            EXPECT_EQ(out.append_from(fd, (3 << 20) - 10, 20), AVERROR(EIO));
            EXPECT_EQ(out.write_error(), AVERROR(EIO));
        }
        // Nothing is left of it.
        for (const std::string& name : test::names_in(dir.path()))
            EXPECT_EQ(name.find(kUnfinishedSuffix), std::string::npos) << name;
        ::close(fd);
    }
}

}  // namespace
}  // namespace tonvale
