#pragma once
// The Info frame at the head of an MP3 written frame by frame: a silent-free
// frame of the stream's own shape whose body states the number of frames,
// the number of bytes, a seek table (100 byte positions, one per percent of
// the duration), and, in LAME's extension of it, the encoder delay and
// padding a player trims for gapless playback, the length of the music and
// two checksums (of the music and of the tag itself). Players read the
// duration from it; FFmpeg's muxer writes one the same way.
//
// Where FFmpeg's muxer takes every audio packet through its own packet
// handling and a byte-at-a-time checksum, a join without re-encoding copies
// whole runs of frames straight from the input files and writes this frame
// itself.
//
// Only MPEG audio layer III has such a frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonvale {

// Samples a player drops at the start (encoder delay) and at the end
// (padding) of a stream, as the Info frame states them, and the short name
// of the encoder that made the frames (some decoders go by it).
struct Mp3Gapless {
    int delay = 0;
    int padding = 0;
    std::string encoder;  // at most 9 bytes, e.g. "LAME3.100"
    bool operator==(const Mp3Gapless&) const = default;
};

// The gapless facts of `frame` (one whole frame) when it is an Info or Xing
// frame with the extension LAME and FFmpeg write; nothing otherwise.
std::optional<Mp3Gapless> read_mp3_gapless(const std::uint8_t* frame, std::size_t size);

// Sets the gapless facts of the Info or Xing frame `frame` holds (one whole
// frame, with LAME's extension, as FFmpeg's muxer writes it) and its tag
// checksum anew. An encoder name that FFmpeg's reader does not trust with
// the delay and padding (it trusts LAME, Lavf and Lavc) becomes "Lavf".
// Delay and padding are clamped to 0..4095. False (nothing changed) when
// the frame is no such frame.
bool rewrite_mp3_gapless(std::uint8_t* frame, std::size_t size, const Mp3Gapless& gapless);

// CRC-16 with the polynomial 0x8005 bit-reversed (0xA001), initial value 0:
// the checksum of the music and of the tag. Continues from `crc`.
std::uint16_t mp3_tag_crc(std::uint16_t crc, const std::uint8_t* data, std::size_t size);

class Mp3InfoFrame {
  public:
    // Sets up the frame for a stream whose first audio frame starts with the
    // 4-byte header `first_header` and whose average bit rate is `bit_rate`
    // (0: unknown). The frame takes the bit rate nearest to it (else the
    // first frame's), or the next above that holds the tag. False when the
    // stream is not layer III or no frame of its shape can hold the tag.
    bool start(std::uint32_t first_header, std::int64_t bit_rate = 0);
    // The frame as it stands: write it before the first audio frame, and
    // again over itself, after finish().
    const std::vector<std::uint8_t>& bytes() const { return frame_; }

    // Every audio frame after it, in order: its size and its bit-rate index.
    void add_frame(std::size_t bytes, int bit_rate_index);
    // The bytes of those frames, in order, in pieces of any size.
    void add_music(const std::uint8_t* data, std::size_t size) {
        music_crc_ = mp3_tag_crc(music_crc_, data, size);
    }

    std::int64_t frames() const { return frames_; }

    // Fills in the totals, the gapless facts and the checksums. Delay and
    // padding above 4095 samples (12 bits) are written as 4095; without an
    // encoder name, the frame names the library that wrote it ("Lavf").
    void finish(const Mp3Gapless& gapless);

  private:
    static constexpr int kTocEntries = 100;
    static constexpr int kPositions = 400;

    std::vector<std::uint8_t> frame_;
    std::size_t tag_at_ = 0;  // where "Info" begins
    std::int64_t frames_ = 0;
    std::int64_t bytes_ = 0;  // the Info frame and every frame after it
    std::uint16_t music_crc_ = 0;
    int first_bit_rate_ = -1;
    bool variable_ = false;
    // Byte positions (ends of frames) every `every_` frames; halved when full,
    // so memory stays the same however long the stream is.
    std::vector<std::int64_t> positions_;
    std::int64_t every_ = 1;
    std::int64_t since_ = 0;
};

}  // namespace tonvale
