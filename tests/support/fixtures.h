#pragma once
// Test fixtures: temporary folders and audio files made with the FFmpeg
// command line. Files made by fixture() are cached across test processes in
// $TONVALE_FIXTURE_DIR (the build tree's fixtures folder unless the
// environment names another), keyed by name and by the arguments that make
// them, so several build trees can share one cache.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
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
// with ffmpeg ARGS... (in a folder named by a digest of ARGS). Returns its
// absolute path.
std::string fixture(const std::string& name, const std::vector<std::string>& ffmpeg_args);

// Common generated inputs. A tone of `freq` Hz for `seconds`, at `rate` Hz and
// `channels` channels, encoded by the codec the extension implies (or `codec`).
std::vector<std::string> tone_args(double freq, double seconds, int rate, int channels,
                                   const std::string& codec = "", const std::string& extra = "");

// Path of a program built by this project (tonvale-cli, tonvale).
std::string built_program(const std::string& name);

// Root of the source tree (for shipped data such as res/languages).
std::string source_dir();

// Polls `done` every 2 ms until it holds or `limit_s` seconds pass; returns
// whether it held. The bound only keeps a broken thread from hanging the test
// program: it is not a speed target.
template <typename Pred>
bool eventually(Pred done, double limit_s = 30.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The names of the entries of `folder`, sorted.
std::vector<std::string> names_in(const fs::path& folder);

// What ffprobe reads from a file: the format's duration and the first audio
// stream's codec_name, sample_rate, channels and bit_rate, by name (a name
// ffprobe does not print is absent).
std::map<std::string, std::string> ffprobe(const std::string& path);

// The length in seconds of the first audio stream as the ffmpeg command line
// decodes it (after the stream's own trims: an MP3's encoder delay and
// padding, an Ogg or MP4 edit), or -1 when it does not decode. The header's
// duration can differ from what plays; this is what plays.
double decoded_seconds(const std::string& path);

// A tmpfs mounted on `where` (created when missing) for the life of the
// object, with mount(2) `flags` and `options` (e.g. "size=64k"). Tests run as
// root; where mounting is not permitted, mounted() is false and the test
// skips.
class MountedFolder {
  public:
    MountedFolder(const fs::path& where, const std::string& options, unsigned long flags = 0);
    ~MountedFolder();
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;

    bool mounted() const { return mounted_; }

  private:
    fs::path where_;
    bool mounted_ = false;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace tonvale::test
