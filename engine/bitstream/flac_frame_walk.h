#pragma once
// Finding the frames of a FLAC file in memory, without FFmpeg's parser and
// without decoding.
//
// A FLAC frame does not state its length: it ends where the next frame's
// header begins. A frame ends at the first valid header (sync code, no
// reserved value, right CRC-8) where the CRC-16 of the bytes from the
// frame's start holds (the CRC-16 of a whole frame, its stored CRC-16
// included, is 0); that header must then fit the stream and carry the number
// that follows. The checksum is carried along between candidate ends, so a
// walk costs one CRC-16 pass over the audio plus a scan for 0xFF bytes.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/bitstream/flac_frame.h"

namespace tonvale {

// What the stream header (STREAMINFO) says every frame holds.
struct FlacStreamFormat {
    std::uint32_t sample_rate = 0;  // in Hz
    unsigned channels = 0;
    unsigned bits_per_sample = 0;
};

// Whether a frame header fits the stream: the same channel count, and the
// same sample rate and bit depth where the header states them (0: the stream
// header's).
bool flac_frame_fits(const FlacFrameHeader& h, const FlacStreamFormat& format);

struct FlacStreamInfo {
    FlacStreamFormat format;
    std::uint32_t min_block_size = 0;  // in samples
    std::uint32_t max_block_size = 0;
    std::uint64_t total_samples = 0;  // per channel; 0 when unknown
};

// For the bytes of a FLAC file from its start (an ID3v2 tag before "fLaC" is
// skipped): the offset of the first audio frame, just after the last metadata
// block, or nothing when the bytes are no FLAC file, the first block is no
// stream header or the blocks run past `size`.
std::optional<std::size_t> flac_audio_offset(const std::uint8_t* data, std::size_t size);
// The same file's stream header, or nothing as above.
std::optional<FlacStreamInfo> read_flac_stream_info(const std::uint8_t* data, std::size_t size);

struct FlacWalkedFrame {
    std::size_t offset = 0;  // from the start of the walked buffer
    std::size_t size = 0;    // the whole frame, its CRC-16 included
    std::uint32_t block_size = 0;
    std::uint64_t number = 0;    // as its header states it (frame or first sample number)
    bool sample_number = false;  // the number counts samples (variable block size)
};

struct FlacWalkStop {
    std::size_t offset = 0;  // start of the frame the walk could not accept
    const char* reason = "";
    // The frame is whole and valid, but of another sample rate, bit depth or
    // channel count than the stream: the file changes format mid-stream.
    bool other_format = false;
};

// Walks the frames of a buffer that holds a FLAC stream's audio: the first
// byte starts a frame; the last byte ends one when the buffer ends the
// stream. The first frame may carry any number; each further one must carry
// the next (frame number + 1, or first sample + block size) and the first
// frame's blocking strategy. In a stream of fixed block size only the last
// frame may be shorter. A stream cut off exactly between two frames walks
// without fault: compare samples() with the stream header's total. The
// buffer must stay unchanged until the next call of more(). One thread.
//
// Block by block: with `stream_ends` false, next() hands out nothing and
// needs_more() holds once the next frame's end is not in the buffer; hand
// the walker the bytes from resume_offset() on followed by the stream's next
// bytes with more(); the search for the frame's end goes on where it was.
// Frame offsets count from the start of the current buffer. A frame that
// would be longer than 4 MiB (no valid frame is) stops the walk.
class FlacFrameWalker {
  public:
    FlacFrameWalker(const std::uint8_t* data, std::size_t size, const FlacStreamFormat& format,
                    bool stream_ends = true);

    // The next frame, its CRC-16 checked; nothing at the buffer's end, when
    // more bytes are needed, or at the first fault (then stop() tells where
    // and why; nothing more follows; the frames handed out are valid).
    std::optional<FlacWalkedFrame> next();
    const std::optional<FlacWalkStop>& stop() const { return stop_; }

    bool needs_more() const { return needs_more_; }
    std::size_t resume_offset() const { return pos_; }
    // A buffer starting with the old one's bytes from resume_offset() on.
    void more(const std::uint8_t* data, std::size_t size, bool stream_ends);

    std::uint64_t frames() const { return frames_; }    // frames handed out so far
    std::uint64_t samples() const { return samples_; }  // their samples per channel

  private:
    std::optional<FlacWalkedFrame> fail(std::size_t offset, const char* reason);
    std::optional<FlacWalkedFrame> wait_for_more();

    const std::uint8_t* data_;
    std::size_t size_;
    FlacStreamFormat format_;
    bool stream_ends_;
    bool needs_more_ = false;
    std::size_t pos_ = 0;                    // start of the next frame
    std::optional<FlacFrameHeader> header_;  // its header, once read
    bool variable_ = false;                  // the first frame's blocking strategy
    std::uint32_t first_block_size_ = 0;
    std::uint64_t following_ = 0;  // the number the next frame must carry
    // The search for the end of the frame at pos_, kept over more(), as
    // offsets from pos_: the checksum of the bytes up to checked_, and where
    // to look on for a header (0: behind the frame's own header).
    std::uint16_t crc_ = 0;
    std::size_t checked_ = 0;
    std::size_t scan_ = 0;
    std::optional<FlacWalkStop> stop_;
    std::uint64_t frames_ = 0;
    std::uint64_t samples_ = 0;
};

}  // namespace tonvale
