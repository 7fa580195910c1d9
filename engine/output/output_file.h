#pragma once
// Output files (engine/output/): the file a job writes, born under a temporary
// name and named only when complete (this header), renames that never
// replace (file_ops.h), output names (output_naming.h), the table of output
// formats (output_formats.h) and the bit rates an encoder really writes
// (encoder_rates.h).
//
// The file a conversion writes. The worker writes it under a hidden
// temporary name in the output folder (".NAME.unfinished", created
// exclusively; another number is added when that is taken), and gives it its
// final name only when it is complete: trailer written, flushed to the disk,
// closed and checked. The final name is taken by a rename that never replaces
// an existing file; when another program took the name meanwhile, the next
// "(n)" name is taken instead. A crash at any moment therefore leaves either
// nothing under the final name or a complete file (and at most a hidden
// ".unfinished" file). FFmpeg writes through an I/O context over our own
// descriptor, so every failed write (a full disk, a vanished folder on a
// network share) is seen.
//
// Owned and used by the conversion worker thread only.

#include <cstdint>
#include <string>
#include <sys/types.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

namespace tonvale {

// What the temporary name of an output ends with.
inline constexpr char kUnfinishedSuffix[] = ".unfinished";

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();  // closes the descriptor and removes an unpublished file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for the output `final_path` (mode 0666 less
    // the umask) and an I/O context that can write and seek in it. Nothing is
    // created under `final_path`. Returns 0 or a negative error code.
    int create(const std::string& final_path);

    // Valid from create() until finish() or discard(); the caller's muxer
    // borrows it (set AVFMT_FLAG_CUSTOM_IO and clear ctx->pb before freeing).
    AVIOContext* io() const { return io_; }
    bool is_open() const { return fd_ >= 0; }
    // Where the file is being written (empty before create()).
    const std::string& temp_path() const { return temp_path_; }

    // The first write error FFmpeg's I/O layer met, or 0.
    int write_error() const;

    // Appends `length` bytes of the open file `fd`, from its byte `offset`,
    // at the write position: inside the kernel where it can
    // (copy_file_range), else through a buffer. Returns 0 or a negative error
    // code, which write_error() then reports too; an input shorter than
    // `length` is AVERROR(EIO).
    int append_from(int fd, std::int64_t offset, std::int64_t length);

    // Cuts the file back to its first `size` bytes (what was written after
    // them is dropped) and writes on from there. Returns 0 or a negative
    // error code.
    int truncate_to(std::int64_t size);

    // Flushes to the disk, closes and checks that the temporary name still
    // names the file written. Returns 0 or a negative error code
    // (AVERROR(ENOENT) when it vanished).
    int finish();

    // After finish(): gives the file its final name without replacing
    // anything. When `final_path` is taken, moves on to the next "(n)" name
    // and updates `final_path`. Returns 0 or a negative error code (the file
    // is then removed).
    int publish(std::string& final_path);

    // Closes the file and removes it, when the temporary name still leads to
    // it. For outputs that must not be left behind (failed, or stopped
    // unfinished).
    void discard();

  private:
    void release_io();
    bool still_ours() const;
    // FFmpeg's I/O context writes and seeks through these (`self` is this).
    static int write_to_file(void* self, std::uint8_t* buf, int size);
    static std::int64_t seek_in_file(void* self, std::int64_t offset, int whence);
    // Asks the disk to start writing what was written so far, every few
    // megabytes, so that the flush at the end has little left to wait for.
    void note_written(std::int64_t bytes);

    std::string temp_path_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    AVIOContext* io_ = nullptr;
    std::int64_t unsynced_bytes_ = 0;
};

// Writes the container header of an output (avformat_write_header) with
// what every output of the program asks of its muxer, on top of `options`
// (may be null; what the muxer takes is removed from it, as FFmpeg does):
// a WAV output is finished as RF64, with its sizes in a ds64 chunk, when it
// grows past 4 GiB (FFmpeg's "rf64=auto"; the header then holds the chunk's
// place with a 36-byte JUNK chunk, which every reader skips). Returns what
// avformat_write_header returns.
int write_output_header(AVFormatContext* ctx, AVDictionary** options = nullptr);

}  // namespace tonvale
