/*
 * Gives the fuzz targets a place for their input files: one temporary folder per process, made at
 * the first path request and removed with its contents at normal exit.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fuzz/targets/fuzz_target.h"

namespace tonvale::fuzz {
namespace {

namespace fs = std::filesystem;

struct ScratchDir {
    fs::path path;
    ScratchDir() {
        // /dev/shm keeps the fuzzer's many small writes off the disk.
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // mkdtemp overwrites the six X's in place, so it needs this writable string, which then
        // holds the real folder name.
        std::string tmpl = (base / "tonvale-fuzz-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

}  // namespace

std::string scratch_path(const std::string& name) {
    static ScratchDir dir;
    return (dir.path / name).string();
}

bool write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

const char* extension_for(std::uint8_t selector) {
    static const char* const kExtensions[] = {"mp3", "wav", "m4a",  "aac", "ogg", "flac",
                                              "mka", "ac3", "opus", "wma", "MP3", "amr"};
    // The remainder keeps any byte within the 12 entries: 255 % 12 is 3, which gives "aac".
    return kExtensions[selector % (sizeof kExtensions / sizeof kExtensions[0])];
}

}  // namespace tonvale::fuzz
