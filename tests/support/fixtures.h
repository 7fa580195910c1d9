#pragma once
// Test fixtures: temporary folders and audio files made with the FFmpeg
// command line. Files made by fixture() are cached across test processes in
// $TONVALE_FIXTURE_DIR (set by ctest), keyed by name; the name must change
// whenever the arguments do.

#include <filesystem>
#include <string>
#include <vector>

namespace tonvale::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

struct CommandResult {
    int exit_code = -1;  // -1 when the program could not be started or was killed
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs a program without a shell (arguments passed as they are), waits for
// it and collects its output. Gives up after `timeout_s` seconds (kills it).
CommandResult run_command(const std::vector<std::string>& argv, double timeout_s = 120.0,
                          const std::vector<std::string>& extra_env = {});

// Runs "ffmpeg -hide_banner -loglevel error -nostdin -y ARGS... OUT" and fails
// the current test (ADD_FAILURE) when it does not succeed.
bool make_with_ffmpeg(const std::vector<std::string>& args, const std::string& out_path);

// The cached fixture `name` (a file name with extension), made on first use
// with ffmpeg ARGS... into that path. Returns its absolute path.
std::string fixture(const std::string& name, const std::vector<std::string>& ffmpeg_args);

// Common generated inputs. A tone of `freq` Hz for `seconds`, at `rate` Hz and
// `channels` channels, encoded by the codec the extension implies (or `codec`).
std::vector<std::string> tone_args(double freq, double seconds, int rate, int channels,
                                   const std::string& codec = "", const std::string& extra = "");

// Path of a program built by this project (tonvale-cli, tonvale).
std::string built_program(const std::string& name);

// Root of the source tree (for shipped data such as res/languages).
std::string source_dir();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace tonvale::test
