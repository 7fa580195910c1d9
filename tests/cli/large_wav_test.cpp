// tonvale-cli writing WAV outputs past 4 GiB: a join without re-encoding, a
// re-encoding merge and a split part. A RIFF header counts in 32 bits, so
// such an output must be RF64, its sizes in the ds64 chunk.
//
// The inputs are sparse files (a header, then a hole with a few marked
// stretches of samples), so they cost no disk; the outputs are written into a
// tmpfs with them (4.4 GB of memory for a moment, the outputs' samples):
// much faster than a disk, and holes read faster there.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_helpers.h"
#include "tests/support/fixtures.h"

using namespace tonvale;

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr std::uint64_t kSecondBytes = std::uint64_t{kRate} * kFrameBytes;
constexpr std::uint64_t kInputBytes = 2'200'000'000;  // of samples, in each joined input
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

test::CommandResult cli(std::vector<std::string> args) { return test::cli(std::move(args), 600); }

std::string le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

std::uint64_t read_le(const std::string& s, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s.at(at + i));
    return v;
}

// One second of seeded noise: a stretch no other place of the file holds.
std::string mark(unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(kSecondBytes, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

std::string bytes_at(const std::string& path, std::uint64_t offset, std::uint64_t size) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string s(size, '\0');
    in.read(s.data(), static_cast<std::streamsize>(size));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

void put_at(const std::string& path, std::uint64_t offset, const std::string& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A sparse 16-bit stereo WAV (RF64 when `rf64`) of `data_bytes` of samples,
// silent but for `marks` (data offset, bytes). Returns the header's size.
std::uint64_t sparse_wav(const std::string& path, std::uint64_t data_bytes, bool rf64,
                         const std::vector<std::pair<std::uint64_t, std::string>>& marks) {
    const std::string fmt = "fmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(kRate, 4) +
                            le(kSecondBytes, 4) + le(kFrameBytes, 2) + le(16, 2);
    std::string header;
    if (rf64) {
        const std::uint64_t riff = 4 + 36 + fmt.size() + 8 + data_bytes;
        header = "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + "ds64" + le(28, 4) + le(riff, 8) +
                 le(data_bytes, 8) + le(data_bytes / kFrameBytes, 8) + le(0, 4) + fmt + "data" +
                 le(0xFFFFFFFF, 4);
    } else {
        header = "RIFF" + le(4 + fmt.size() + 8 + data_bytes, 4) + "WAVE" + fmt + "data" +
                 le(data_bytes, 4);
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << header;
    }
    fs::resize_file(path, header.size() + data_bytes);
    for (const auto& [at, bytes] : marks) put_at(path, header.size() + at, bytes);
    return header.size();
}

// What the header of a WAV output says.
struct WavLayout {
    bool rf64 = false;
    std::uint64_t riff_field = 0;  // the 32-bit RIFF size
    bool has_ds64 = false;
    std::uint64_t ds64_riff = 0, ds64_data = 0, ds64_samples = 0;
    std::uint64_t data_at = 0;     // first byte of the samples
    std::uint64_t data_field = 0;  // the 32-bit data size
};

WavLayout layout_of(const std::string& path) {
    WavLayout w;
    const std::string head = bytes_at(path, 0, 4096);
    if (head.size() < 12) return w;
    w.rf64 = head.compare(0, 4, "RF64") == 0;
    w.riff_field = read_le(head, 4, 4);
    for (std::size_t at = 12; at + 8 <= head.size();) {
        const std::string id = head.substr(at, 4);
        const std::uint64_t size = read_le(head, at + 4, 4);
        if (id == "ds64" && at + 8 + 24 <= head.size()) {
            w.has_ds64 = true;
            w.ds64_riff = read_le(head, at + 8, 8);
            w.ds64_data = read_le(head, at + 16, 8);
            w.ds64_samples = read_le(head, at + 24, 8);
        }
        if (id == "data") {
            w.data_at = at + 8;
            w.data_field = size;
            break;
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

// An output of `data_bytes` of samples past 4 GiB: RF64, every size in ds64.
void expect_rf64(const std::string& path, std::uint64_t data_bytes) {
    const WavLayout w = layout_of(path);
    const std::uint64_t size = fs::file_size(path);
    EXPECT_TRUE(w.rf64) << path;
    EXPECT_EQ(w.riff_field, 0xFFFFFFFFu);
    ASSERT_TRUE(w.has_ds64) << path;
    EXPECT_EQ(w.ds64_riff, size - 8);
    EXPECT_EQ(w.ds64_data, data_bytes);
    EXPECT_EQ(w.ds64_samples, data_bytes / kFrameBytes);
    EXPECT_EQ(w.data_field, 0xFFFFFFFFu);
    EXPECT_EQ(w.data_at + data_bytes, size);
}

// The last second as FFmpeg's reader decodes it, after seeking by the
// header's sizes: what a reader that trusted 32-bit sizes would lose.
std::string decoded_last_second(const std::string& path, std::uint64_t data_bytes) {
    const double seconds = static_cast<double>(data_bytes / kFrameBytes) / kRate;
    const auto r =
        test::run_command({"ffmpeg", "-v", "error", "-nostdin", "-ss",
                           std::to_string(seconds - 2.0), "-i", path, "-f", "s16le", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GE(r.out.size(), kSecondBytes);
    return r.out.size() >= kSecondBytes ? r.out.substr(r.out.size() - kSecondBytes) : "";
}

// A tmpfs for the outputs, or why the test cannot run here.
std::string room_for_outputs(const fs::path& where, std::unique_ptr<test::MountedFolder>& mount) {
    std::ifstream meminfo("/proc/meminfo");
    std::uint64_t available_kb = 0;
    for (std::string key; meminfo >> key;) {
        std::uint64_t value = 0;
        meminfo >> value;
        meminfo.ignore(64, '\n');
        if (key == "MemAvailable:") available_kb = value;
    }
    if (available_kb < (std::uint64_t{7} << 20))
        return "under 7 GiB of free memory for a 4.4 GB output in a tmpfs";
    mount = std::make_unique<test::MountedFolder>(where, "size=8g");
    if (!mount->mounted()) return "cannot mount a tmpfs (not root?)";
    return "";
}

}  // namespace

// One job a test, so that each stays well within its time: the merge's
// format, "copy" for the join without re-encoding.
class CliLargeWavJoin : public testing::TestWithParam<const char*> {};

TEST_P(CliLargeWavJoin, Past4GiBIsRf64) {
    test::TempDir dir;
    std::unique_ptr<test::MountedFolder> mount;
    const fs::path out = dir.path() / "out";
    if (const std::string why = room_for_outputs(out, mount); !why.empty()) GTEST_SKIP() << why;
    const std::string a = (out / "first.wav").string(), b = (out / "second.wav").string();
    const std::string a_end = mark(1), b_start = mark(2), b_end = mark(3);
    sparse_wav(a, kInputBytes, false, {{kInputBytes - kSecondBytes, a_end}});
    sparse_wav(b, kInputBytes, false, {{0, b_start}, {kInputBytes - kSecondBytes, b_end}});
    ASSERT_GT(2 * kInputBytes, k4GiB);

    const auto r = cli({"merge", a, b, "-f", GetParam(), "-o", out.string(), "-q"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string joined = (out / "first(0).wav").string();
    ASSERT_EQ(r.out, joined + "\n");
    expect_rf64(joined, 2 * kInputBytes);
    const std::uint64_t at = layout_of(joined).data_at;
    // Each input's samples where they belong: the second's begin where the
    // first's end, and end the file.
    EXPECT_TRUE(bytes_at(joined, at + kInputBytes - kSecondBytes, kSecondBytes) == a_end);
    EXPECT_TRUE(bytes_at(joined, at + kInputBytes, kSecondBytes) == b_start);
    EXPECT_TRUE(bytes_at(joined, at + 2 * kInputBytes - kSecondBytes, kSecondBytes) == b_end);
    EXPECT_TRUE(decoded_last_second(joined, 2 * kInputBytes) == b_end);
}

INSTANTIATE_TEST_SUITE_P(CopyAndReencode, CliLargeWavJoin, testing::Values("copy", "wav"));

TEST(CliLargeWav, SplitPartsPast4GiBAreRf64) {
    test::TempDir dir;
    std::unique_ptr<test::MountedFolder> mount;
    const fs::path out = dir.path() / "out";
    if (const std::string why = room_for_outputs(out, mount); !why.empty()) GTEST_SKIP() << why;
    // An RF64 input of 4.4 GB, split 5 s before its end (on a sample).
    const std::uint64_t data_bytes = 2 * kInputBytes;
    const std::uint64_t split_ms = data_bytes / kSecondBytes * 1000 - 5000;
    const std::uint64_t split_byte = split_ms * kRate / 1000 * kFrameBytes;
    const std::string before = mark(4), after = mark(5);
    const std::string in = (out / "long.wav").string();
    sparse_wav(in, data_bytes, true, {{split_byte - kSecondBytes, before}, {split_byte, after}});
    const std::string point =
        std::to_string(split_ms / 1000) + "." + std::to_string(1000 + split_ms % 1000).substr(1);
    const auto r = cli({"split", in, "--at", point, "-o", out.string(), "-q"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string first = (out / "long 01.wav").string();
    const std::string second = (out / "long 02.wav").string();
    ASSERT_EQ(r.out, first + "\n" + second + "\n");

    expect_rf64(first, split_byte);
    EXPECT_TRUE(bytes_at(first, layout_of(first).data_at + split_byte - kSecondBytes,
                         kSecondBytes) == before);
    EXPECT_TRUE(decoded_last_second(first, split_byte) == before);
    // The short part stays a plain RIFF file.
    const WavLayout w = layout_of(second);
    EXPECT_FALSE(w.rf64);
    EXPECT_EQ(w.data_field, data_bytes - split_byte);
    EXPECT_EQ(w.riff_field, fs::file_size(second) - 8);
    EXPECT_TRUE(bytes_at(second, w.data_at, kSecondBytes) == after);
}
