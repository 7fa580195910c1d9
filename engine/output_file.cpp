/*
 * Creates an output file exclusively and lets FFmpeg write to it through callbacks over its
 * descriptor. create() comes first and notes the file's device and inode; finish() and discard()
 * compare them with what the path names later, so another file put in its place is not taken for
 * this one. finish() keeps path_, so discard() can still remove the file afterwards.
 */
#include "engine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace tonvale {
namespace {

constexpr int kIoBufferBytes = 256 * 1024;

int write_all(void* opaque, std::uint8_t* buf, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        // write() may take only part of the buffer, so the loop goes on from `done`.
        const ssize_t n = ::write(fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        if (n == 0) return AVERROR(EIO);
        done += static_cast<int>(n);
    }
    return size;
}

std::int64_t seek_fd(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // FFmpeg may add this flag to `whence`, and lseek() does not know it.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t pos = lseek(fd, static_cast<off_t>(offset), whence);
    return pos < 0 ? AVERROR(errno) : static_cast<std::int64_t>(pos);
}

}  // namespace

OutputFile::~OutputFile() {
    release_io();
    if (fd_ >= 0) ::close(fd_);
}

int OutputFile::create(const std::string& path) {
    if (fd_ >= 0) return AVERROR(EBUSY);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return AVERROR(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = AVERROR(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return err;
    }
    path_ = path;
    fd_ = fd;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    // The context holds the address of fd_, so this object must stay where it is while io_ lives.
    if (buffer) io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, &fd_, nullptr, write_all, seek_fd);
    if (!io_) {
        // Without a context the buffer is still ours to free; av_free() accepts null.
        av_free(buffer);
        discard();
        return AVERROR(ENOMEM);
    }
    return 0;
}

int OutputFile::write_error() const { return io_ ? io_->error : 0; }

void OutputFile::release_io() {
    if (!io_) return;
    // FFmpeg may have swapped the buffer for another, so the context's current one is freed, not
    // the one create() allocated. avio_context_free() does not free it.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
}

int OutputFile::finish() {
    if (fd_ < 0) return AVERROR(EBADF);
    int result = 0;
    if (io_) {
        avio_flush(io_);
        result = io_->error;
        release_io();
    }
    // Some file systems report a failed write only at close. An earlier error is kept, as it is
    // nearer the cause.
    if (::close(fd_) != 0 && result == 0) result = AVERROR(errno);
    fd_ = -1;
    struct stat st;
    if (result == 0 && (lstat(path_.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_))
        result = AVERROR(ENOENT);
    return result;
}

void OutputFile::discard() {
    release_io();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (path_.empty()) return;
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
        ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace tonvale
