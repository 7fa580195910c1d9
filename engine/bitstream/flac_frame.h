#pragma once
// Bitstream readers and writers (engine/bitstream/), for work that FFmpeg's
// public calls do not offer: FLAC frame headers and their checksums (this
// header, crc16_fold.h) and the walk over a FLAC file's frames
// (flac_frame_walk.h); MPEG audio frame headers, the seek by walking them
// (mpeg_audio_seek.h), runs of frames read from the disk (mpeg_frame_run.h)
// and the MP3 Info frame (mp3_info_frame.h); the tags after a file's last
// frame (end_tags.h).
//
// Renumbering FLAC frames copied out of the middle of a stream.
//
// Every FLAC frame header states where the frame sits in its stream: the frame
// number (fixed block size) or the number of its first sample (variable block
// size), coded like UTF-8. Readers take the stream's times from it, so a clip
// copied from 3 s on would claim to start 3 s in. A clip's frames are therefore
// renumbered from 0; the header checksum (CRC-8) and the frame checksum
// (CRC-16) are computed again, and the header gets shorter when the new number
// needs fewer bytes.
//
// FFmpeg parses these headers only inside its FLAC decoder and parser, with no
// public call that writes one, hence this small reader and writer.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tonvale {

// CRC-8 of FLAC frame headers: polynomial x^8+x^2+x+1, initial value 0.
std::uint8_t flac_crc8(const std::uint8_t* data, std::size_t size);
// CRC-16 of FLAC frames: polynomial x^16+x^15+x^2+1, initial value 0.
std::uint16_t flac_crc16(const std::uint8_t* data, std::size_t size);
// The CRC-16 of the bytes checked so far (`crc`) followed by `data`.
std::uint16_t flac_crc16_update(std::uint16_t crc, const std::uint8_t* data, std::size_t size);
// The CRC-16 of the bytes `crc` was computed over followed by `zero_bytes`
// zero bytes, in O(log zero_bytes) steps.
std::uint16_t flac_crc16_shift(std::uint16_t crc, std::uint64_t zero_bytes);
// The CRC-16 of A followed by B, from the CRC-16 of each and B's length: the
// checksum is linear, so crc(A B) = shift(crc(A), |B|) xor crc(B).
inline std::uint16_t flac_crc16_combine(std::uint16_t crc_a, std::uint16_t crc_b,
                                        std::uint64_t size_b) {
    return static_cast<std::uint16_t>(flac_crc16_shift(crc_a, size_b) ^ crc_b);
}

struct FlacFrameHeader {
    bool variable_block_size = false;  // the number counts samples, not frames
    std::uint64_t number = 0;          // frame number or first sample number
    std::size_t number_offset = 4;     // where the coded number begins
    std::size_t number_bytes = 0;      // length of the coded number
    std::size_t header_bytes = 0;      // whole header, its CRC-8 included
    std::uint32_t block_size = 0;      // samples per channel in the frame
    std::uint32_t sample_rate = 0;     // in Hz; 0 when the stream header states it
    unsigned bits_per_sample = 0;      // 0 when the stream header states it
    unsigned channels = 0;             // 1 to 8
};

// The header at the start of `data` (which may hold more than one frame, or
// end inside the frame's body), or nothing when it is no valid header: wrong
// sync code, a reserved value, a badly coded number or a wrong CRC-8. The
// frame's CRC-16 is not looked at.
std::optional<FlacFrameHeader> read_flac_frame_header(const std::uint8_t* data, std::size_t size);

// The header of the frame `data` holds exactly (one frame, its CRC-16 last),
// or nothing when it is no such frame: wrong sync code, a reserved value, a
// badly coded number, or either checksum not matching.
std::optional<FlacFrameHeader> read_flac_frame(const std::uint8_t* data, std::size_t size);

// Rewrites the frame in `data` (as accepted by read_flac_frame) in place to
// carry `number`, with both checksums made anew. Returns the frame's new
// size, never larger than before when `number` is not larger than the old
// one, or 0 when the frame was not accepted or would grow (nothing changed).
std::size_t renumber_flac_frame(std::uint8_t* data, std::size_t size, std::uint64_t number);
// The same, where `data` has room for `capacity` bytes (at least `size`): the
// frame may grow into it when the new number needs more bytes. With
// `sample_number` the frame is rewritten to state the number of its first
// sample (variable block size), the only numbering that stays true when
// frames of other lengths come between (a join). Returns the new size, or 0
// when the frame was not accepted or does not fit (nothing changed).
std::size_t renumber_flac_frame(std::uint8_t* data, std::size_t size, std::size_t capacity,
                                std::uint64_t number, bool sample_number);

// renumber_flac_frame(data, size, capacity, number, sample_number) with room
// to grow, for a frame whose CRC-16 has already been checked (by
// FlacFrameWalker), as pieces to write one after the other: the new header,
// the frame's own body (data + body_offset, body_size bytes, unchanged) and
// the new CRC-16, derived from the old one without running over the body.
// Nothing when that call would refuse the frame; on a frame whose CRC-16 is
// wrong the new CRC-16 is wrong too.
struct FlacFramePieces {
    std::uint8_t header[16];
    std::size_t header_size = 0;
    std::size_t body_offset = 0;
    std::size_t body_size = 0;
    std::uint8_t crc[2];
};
std::optional<FlacFramePieces> renumbered_valid_flac_frame(const std::uint8_t* data,
                                                           std::size_t size, std::uint64_t number,
                                                           bool sample_number);

// Renumbers the frames of one stream so that the first one handed in becomes
// frame (or sample) 0 and the others keep their distance from it.
class FlacRenumbering {
  public:
    // Returns the frame's new size; frames that are not whole valid frames,
    // or that would come before the first one, keep their size and bytes.
    std::size_t apply(std::uint8_t* data, std::size_t size);

  private:
    std::optional<std::uint64_t> first_;
};

}  // namespace tonvale
