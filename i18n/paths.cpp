/*
 * Decides which setting.ini the program uses, starting from the folder of the running executable.
 * When an installed data folder is found relative to it, the user's own file is chosen; otherwise
 * the executable's folder serves if it can be written, and the user's file if not. The first
 * request for the user's file may create its folder and seed it from the shipped settings, so
 * merely asking for the path can change the disk.
 */
#include "i18n/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "i18n/profile.h"

namespace tonvale {
namespace {

constexpr const char* kSettingsFileName = "setting.ini";

#ifndef TONVALE_DATA_FROM_BIN
#define TONVALE_DATA_FROM_BIN "../share/tonvale"
#endif
// The installed data folder, relative to the installed executables.
constexpr const char* kDataFromBin = TONVALE_DATA_FROM_BIN;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Copies the shipped settings to `target` without ever replacing a file that
// appears there meanwhile (another instance seeding at the same time).
void seed_copy(const std::string& source, const std::string& target) {
    // Reading through Profile first turns away a source that is missing, oversized or not a
    // regular file, so nothing is created for it.
    Profile shipped = Profile::read(source);
    if (!shipped.loaded()) return;
    std::error_code ec;
    const std::string temp = target + ".seed." + std::to_string(getpid());
    if (!std::filesystem::copy_file(source, temp, std::filesystem::copy_options::overwrite_existing,
                                    ec)) {
        ::unlink(temp.c_str());
        return;
    }
    // copy_file also copies the permission bits, so a shipped file of mode 0444 would leave the
    // user a copy that write_profile_string refuses to change.
    chmod(temp.c_str(), 0644);
    // link fails with EEXIST when the name is taken, where rename would overwrite it; the file
    // already there then stays.
    if (::link(temp.c_str(), target.c_str()) != 0 && errno != EEXIST) {
        // Filesystems without hard links: create the name exclusively instead.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            ::rename(temp.c_str(), target.c_str());  // replaces only the empty file just made
        }
    }
    ::unlink(temp.c_str());
}

}  // namespace

std::string module_folder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    std::string path = exe.string();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string data_folder() {
    const std::string exe = module_folder();
    const std::string installed = exe + "/" + kDataFromBin;
    struct stat st;
    // With the default constant, "/opt/t/bin" gives "/opt/t/share/tonvale": "bin/.." is removed as
    // text, without following links.
    if (stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::filesystem::path(installed).lexically_normal().string();
    return exe;
}

std::string user_config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/tonvale";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/tonvale";
    return {};
}

std::string choose_settings_path(const std::string& exe_folder, const std::string& config_folder) {
    const std::string shipped = exe_folder + "/" + kSettingsFileName;
    const std::string exe_dir = exe_folder.empty() ? "/" : exe_folder;
    // write_profile_string makes a new file in the folder and renames it into place, so the
    // folder's permissions are tested here, not the file's.
    if (access(exe_dir.c_str(), W_OK | X_OK) == 0) return shipped;
    return user_settings_path(exe_folder, config_folder);
}

std::string user_settings_path(const std::string& shipped_folder,
                               const std::string& config_folder) {
    const std::string shipped = shipped_folder + "/" + kSettingsFileName;
    if (config_folder.empty()) return shipped;

    const std::string own = config_folder + "/" + kSettingsFileName;
    if (exists(own)) return own;
    std::error_code ec;
    std::filesystem::create_directories(config_folder, ec);
    if (ec) return shipped;
    seed_copy(shipped, own);
    // seed_copy reports nothing, so the disk is asked again; a file seeded by another instance
    // counts too.
    if (exists(own)) return own;
    // Nothing shipped to copy: the user's file is made by the first write.
    return exists(shipped) ? shipped : own;
}

std::string settings_path() {
    const std::string exe = module_folder();
    const std::string data = data_folder();
    if (data != exe) return user_settings_path(data, user_config_folder());
    return choose_settings_path(exe, user_config_folder());
}

}  // namespace tonvale
