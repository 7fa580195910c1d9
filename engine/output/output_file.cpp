/*
 * Carries an output from a hidden temporary file to its final name. Calls go in the order
 * create(), writes through io() or append_from(), finish(), publish(); discard() can end the path
 * at any point, and the destructor runs it too. The open descriptor, the temporary path and the
 * file's device and inode numbers are the shared state that tells how far the file has come. Write
 * errors are kept in the I/O context, so a failure in the middle still surfaces in finish(). The
 * header writer at the end works apart from the class.
 */
#include "engine/output/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "engine/output/file_ops.h"
#include "engine/output/output_naming.h"

namespace tonvale {
namespace {

constexpr int kIoBufferBytes = 256 * 1024;
// Upper bound for one kernel copy call; longer stretches take several rounds of the loop in
// append_from().
constexpr std::int64_t kCopyChunkBytes = std::int64_t{1} << 30;
constexpr std::size_t kBufferedCopyBytes = std::size_t{1} << 20;
constexpr std::int64_t kWritebackBytes = std::int64_t{4} << 20;
constexpr int kTempNameAttempts = 1000;
constexpr int kFinalNameAttempts = 10000;

// ".NAME.unfinished", or ".NAME.unfinished-k" for k > 0, shortened to fit.
std::string temp_name(const std::string& final_name, int k, std::size_t max_bytes) {
    std::string suffix = kUnfinishedSuffix;
    if (k > 0) suffix += "-" + std::to_string(k);
    std::string name = "." + final_name;
    const std::size_t room = max_bytes > suffix.size() ? max_bytes - suffix.size() : 0;
    if (name.size() > room) {
        // name[end] is the first byte to be cut. While it is a UTF-8 continuation byte the cut
        // moves back, so no character is split: with room ending between the two bytes of "é" (C3
        // A9), end steps from A9 to C3 and the whole letter goes.
        std::size_t end = room;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return name + suffix;
}

// Returns `size` or a negative error code, never a partial count: short writes are continued and
// interrupted ones repeated. A write of 0 bytes counts as EIO, as the loop could otherwise spin
// forever.
int write_all(void* opaque, std::uint8_t* buf, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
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

}  // namespace

int OutputFile::write_to_file(void* self, std::uint8_t* buf, int size) {
    auto* file = static_cast<OutputFile*>(self);
    const int written = write_all(&file->fd_, buf, size);
    if (written > 0) file->note_written(written);
    return written;
}

// Counts bytes since the last request and starts again from 0 at 4 MiB. Offset 0 with length 0
// covers the file from its start to its end, and the WRITE flag alone does not wait for the data
// to land.
void OutputFile::note_written(std::int64_t bytes) {
    unsynced_bytes_ += bytes;
    if (unsynced_bytes_ < kWritebackBytes) return;
    unsynced_bytes_ = 0;
    // Only a request: finish() flushes and reports what failed.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::int64_t OutputFile::seek_in_file(void* self, std::int64_t offset, int whence) {
    const int fd = static_cast<OutputFile*>(self)->fd_;
    // FFmpeg may add this flag to `whence`; lseek() would reject the combined value.
    whence &= ~AVSEEK_FORCE;
    // A question about the size, which must leave the write position where it is.
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t pos = lseek(fd, static_cast<off_t>(offset), whence);
    return pos < 0 ? AVERROR(errno) : static_cast<std::int64_t>(pos);
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::create(const std::string& final_path) {
    // One file at a time: publish() or discard() has to clear the previous one first.
    if (fd_ >= 0 || !temp_path_.empty()) return AVERROR(EBUSY);
    const auto slash = final_path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
    const std::string name = std::string(path_file_name(final_path));
    if (name.empty()) return AVERROR(EINVAL);
    const std::size_t max = max_file_name_bytes(folder.empty() ? "." : folder);
    int fd = -1;
    std::string path;
    for (int k = 0; k < kTempNameAttempts && fd < 0; ++k) {
        path = folder + temp_name(name, k, max);
        // O_EXCL fails on a name that exists, even as a symbolic link, so another file is never
        // opened or cut short. Only that case tries the next number; other errors would meet every
        // name alike.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return AVERROR(errno);
    }
    if (fd < 0) return AVERROR(EEXIST);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = AVERROR(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return err;
    }
    temp_path_ = path;
    fd_ = fd;
    // Identity of the file itself, read from the descriptor; still_ours() compares it with
    // whatever the name leads to later.
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer)
        io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, write_to_file,
                                 seek_in_file);
    if (!io_) {
        // Without a context nobody else owns the buffer. discard() then closes and removes the
        // file just created.
        av_free(buffer);
        discard();
        return AVERROR(ENOMEM);
    }
    return 0;
}

int OutputFile::write_error() const { return io_ ? io_->error : 0; }

int OutputFile::truncate_to(std::int64_t size) {
    if (!io_ || fd_ < 0) return AVERROR(EBADF);
    // Buffered bytes must reach the file before the cut, or they would be written after it.
    avio_flush(io_);
    if (io_->error < 0) return io_->error;
    int error = ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : AVERROR(errno);
    // ftruncate() leaves the write position alone; without the seek the next write would leave a
    // gap of zeros.
    if (error == 0 && avio_seek(io_, size, SEEK_SET) < 0) error = AVERROR(EIO);
    if (error < 0) io_->error = error;
    return error;
}

int OutputFile::append_from(int fd, std::int64_t offset, std::int64_t length) {
    if (!io_ || fd_ < 0) return AVERROR(EBADF);
    avio_flush(io_);
    if (io_->error < 0) return io_->error;
    loff_t in = offset;
    loff_t out = avio_tell(io_);
    std::int64_t left = length;
    int error = 0;
    bool in_kernel = true;
    std::vector<std::uint8_t> buffer;
    while (left > 0 && error == 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyChunkBytes));
        ssize_t n = -1;
        if (in_kernel) {
            n = ::copy_file_range(fd, &in, fd_, &out, chunk, 0);
            // The listed errors are an interruption or a real failure of the disk and are handled
            // below. Any other turns the kernel copy off for good and repeats the same chunk,
            // since in, out and left have not moved.
            if (n < 0 && errno != EINTR && errno != ENOSPC && errno != EIO && errno != EDQUOT &&
                errno != EFBIG) {
                in_kernel = false;  // not between these two files: through a buffer
                continue;
            }
        } else {
            buffer.resize(std::min<std::size_t>(chunk, kBufferedCopyBytes));
            n = ::pread(fd, buffer.data(), buffer.size(), in);
            if (n > 0) {
                const int written = write_all(&fd_, buffer.data(), static_cast<int>(n));
                if (written < 0) {
                    error = written;
                    break;
                }
                in += n;
                out += n;
            }
        }
        if (n < 0) {
            if (errno != EINTR) error = AVERROR(errno);
            continue;
        }
        // The input ended before `length` bytes were copied; the error also ends the loop.
        if (n == 0) error = AVERROR(EIO);
        left -= n;
        note_written(n);
    }
    // The copied bytes bypassed io_, which still stands where the copy began. The seek puts the
    // muxer's next write behind them.
    if (error == 0 && avio_seek(io_, out, SEEK_SET) < 0) error = AVERROR(EIO);
    if (error < 0 && io_->error == 0) io_->error = error;
    return error;
}

void OutputFile::release_io() {
    if (!io_) return;
    // avio_context_free() does not free the buffer. It is taken from the context because FFmpeg
    // may have replaced the one given in create().
    av_freep(&io_->buffer);
    avio_context_free(&io_);
}

int OutputFile::finish() {
    if (fd_ < 0) return AVERROR(EBADF);
    int result = 0;
    if (io_) {
        avio_flush(io_);
        // Read before release_io(), which frees the context holding it.
        result = io_->error;
        release_io();
    }
    // On the disk before it gets its final name: a power cut must not leave
    // an empty file under it.
    if (result == 0 && ::fdatasync(fd_) != 0 && errno != EINVAL) result = AVERROR(errno);
    if (::close(fd_) != 0 && result == 0) result = AVERROR(errno);
    // Cleared even when close() failed, so that discard() does not close the number again.
    // temp_path_ stays set, for publish() or for the removal.
    fd_ = -1;
    if (result == 0 && !still_ours()) result = AVERROR(ENOENT);
    return result;
}

// lstat() does not follow links, so a symbolic link put under the temporary name counts as another
// file.
bool OutputFile::still_ours() const {
    struct stat st;
    return !temp_path_.empty() && lstat(temp_path_.c_str(), &st) == 0 && st.st_dev == dev_ &&
           st.st_ino == ino_;
}

// Needs a closed file, but does not know what finish() returned: callers go on only when that was
// 0. `final_path` changes on success alone.
int OutputFile::publish(std::string& final_path) {
    if (fd_ >= 0 || temp_path_.empty()) return AVERROR(EBADF);
    std::string target = final_path;
    for (int attempt = 0; attempt < kFinalNameAttempts; ++attempt) {
        const int err = rename_no_replace(temp_path_, target);
        if (err == 0) {
            // With the path cleared, discard() and the destructor no longer touch the published
            // file.
            temp_path_.clear();
            final_path = target;
            return 0;
        }
        if (err != EEXIST) {
            discard();
            return AVERROR(err);
        }
        target = next_numbered_path(target);
    }
    discard();
    return AVERROR(EEXIST);
}

// Can be called repeatedly. Bytes still in the I/O buffer are dropped, not written.
void OutputFile::discard() {
    release_io();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (temp_path_.empty()) return;
    if (still_ours()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
}

int write_output_header(AVFormatContext* ctx, AVDictionary** options) {
    AVDictionary* local = nullptr;
    AVDictionary** opts = options ? options : &local;
    // A RIFF header counts sizes in 32 bits: past 4 GiB its sizes would read
    // 0xFFFFFFFF, and readers that trust them lose the rest.
    if (ctx && ctx->oformat && std::strcmp(ctx->oformat->name, "wav") == 0)
        av_dict_set(opts, "rf64", "auto", 0);
    const int ret = avformat_write_header(ctx, opts);
    // Frees what the muxer left over when the caller gave no options; otherwise local is null and
    // the caller keeps its own dictionary.
    av_dict_free(&local);
    return ret;
}

}  // namespace tonvale
