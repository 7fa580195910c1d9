#pragma once
// The file a conversion writes. The worker creates it itself, exclusively: an
// existing file of that name is never replaced or truncated. FFmpeg writes to
// it through an I/O context over our own descriptor, so every failed write
// (a full disk, a vanished folder on a network share) is seen, and finish()
// checks that the finished file is still there under its name.
//
// Owned and used by the conversion worker thread only.

#include <sys/types.h>

#include <string>

extern "C" {
#include <libavformat/avio.h>
}

namespace tonvale {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // closes the descriptor; keeps the file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates `path` (mode 0666 less the umask) and an I/O context that can
    // write and seek in it. Returns 0, AVERROR(EEXIST) when the name is
    // taken, or another negative error code.
    int create(const std::string& path);

    bool is_open() const { return fd_ >= 0; }
    // Valid from create() until finish() or discard(); the caller's muxer
    // borrows it (set AVFMT_FLAG_CUSTOM_IO and clear ctx->pb before freeing).
    AVIOContext* io() const { return io_; }

    // The first write error FFmpeg's I/O layer met, or 0.
    int write_error() const;

    // Flushes, closes and checks that `path` still names the file written.
    // Returns 0 or a negative error code (AVERROR(ENOENT) when it vanished).
    int finish();

    // Closes the file and removes it, when the name still leads to it. For
    // outputs that must not be left behind (failed, or stopped unfinished).
    void discard();

private:
    void release_io();

    std::string path_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    AVIOContext* io_ = nullptr;
};

}  // namespace tonvale
