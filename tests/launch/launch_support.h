#pragma once
// Shared by the launch test programs: what the test services recorded, and
// the input the cut tests load.

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/statvfs.h>

#include <QStringList>

#include "tests/support/fixtures.h"
#include "tests/support/test_services.h"

namespace tonvale::test {

// The texts of the message boxes `s` recorded, in the order they were shown.
inline QStringList texts(const platform::TestServices& s) {
    QStringList out;
    for (const auto& m : s.messages) out << m.text;
    return out;
}

// Another program fills the file system of `folder` (with the file "filler"
// there) until `left_bytes` are free: the disk fills up while a job runs,
// after its free-space check has passed.
inline void fill_file_system(const std::filesystem::path& folder, std::uint64_t left_bytes) {
    struct statvfs fs_info {};
    if (statvfs(folder.c_str(), &fs_info) != 0) return;
    const std::uint64_t free_bytes = std::uint64_t(fs_info.f_bavail) * fs_info.f_frsize;
    if (free_bytes > left_bytes)
        write_file((folder / "filler").string(), std::string(free_bytes - left_bytes, '\0'));
}

// A 440 Hz tone of 10 s, 44.1 kHz stereo MP3 (cached fixture).
inline std::string tone_mp3() {
    return fixture("launch_tone10.mp3", tone_args(440, 10, 44100, 2, "libmp3lame"));
}

}  // namespace tonvale::test
