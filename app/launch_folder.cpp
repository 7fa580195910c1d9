// Output folder checks and renames of the launches, over the engine's.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>

#include "app/launch_support.h"

namespace tonvale {

FolderVerdict check_output_folder(const QString& folder, std::uint64_t needed_bytes,
                                  bool any_entry_will_do) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.exists() || (!any_entry_will_do && !info.isDir()))
        return FolderVerdict::missing;
    const std::string dir = utf8(folder);
    const std::string probe = dir + "/jlewhqlhqwenqfwk.mp3";
    // O_EXCL creates the probe only if nothing has that name, so an existing file is neither
    // opened nor, with fd negative, removed below.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return FolderVerdict::not_writable;
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
    }
    struct statvfs vfs {};
    if (::statvfs(dir.c_str(), &vfs) == 0) {
        // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
        // give 4096000 bytes. Exactly needed_bytes is enough, and a failed statvfs() does not
        // change the verdict.
        const std::uint64_t free_bytes =
            static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
        if (free_bytes < needed_bytes) return FolderVerdict::no_space;
    }
    return FolderVerdict::ok;
}

int rename_user_file(const QString& from, const QString& to) {
    const std::string a = utf8(from);
    const std::string b = utf8(to);
    // RENAME_NOREPLACE has the kernel refuse an existing target with EEXIST in the same step,
    // leaving no gap between a check and the rename.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return errno;
}

}  // namespace tonvale
