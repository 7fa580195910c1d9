/*
 * Renames a file without overwriting another and reads a block at a given position, each as one
 * call that hides the kernel's partial or unsupported cases. The two functions share no state.
 */
#include "engine/output/file_ops.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

namespace tonvale {

int rename_no_replace(const std::string& from, const std::string& to) {
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // These three say that the call or its flag is not supported here. Any other error, EEXIST
    // included, is the real answer and goes to the caller.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    // No RENAME_NOREPLACE here: link() never replaces either.
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return errno;
    // Directories cannot be hard-linked, so the fallback serves files only.
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    if (unlink(from.c_str()) != 0) {
        const int unlink_err = errno;
        unlink(to.c_str());  // the new name is ours: we just made it
        return unlink_err;
    }
    return 0;
}

std::int64_t read_at(int fd, std::uint8_t* data, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done,
                                  static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        // End of file: the loop stops and the count stays below `size`, or 0 when `offset` is
        // already past the end.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace tonvale
