/*
 * Builds the tag frame at the head of an MP3 and reads or changes the gapless figures in an
 * existing one. For a new stream, start() lays out the frame with a provisional seek table,
 * add_frame() and add_music() gather totals, byte positions and a running checksum, and finish()
 * writes these into the same buffer. The frame keeps its size from start() on, so the finished one
 * fits over the one written first. Reading and rewriting both locate LAME's extension through one
 * bounds-checked search, and both paths share the field offsets below.
 */
#include "engine/bitstream/mp3_info_frame.h"

#include <algorithm>
#include <array>
#include <cstring>

extern "C" {
#include <libavutil/crc.h>
#include <libavutil/intreadwrite.h>
}

#include "engine/bitstream/mpeg_audio_seek.h"

namespace tonvale {
namespace {

constexpr std::size_t kFlagsBytes = 4;
constexpr std::uint32_t kAllFields = 0x0F;  // frames, bytes, seek table, quality
// From the tag's name: name, flags, frames, bytes, the 100-entry seek table,
// quality.
constexpr std::size_t kExtensionAt = 4 + kFlagsBytes + 4 + 4 + 100 + 4;
// Within LAME's extension.
constexpr std::size_t kEncoderBytes = 9;
constexpr std::size_t kGaplessAt = 21;
constexpr std::size_t kMusicLengthAt = 28;
constexpr std::size_t kMusicCrcAt = 32;
constexpr std::size_t kTagCrcAt = 34;
constexpr std::size_t kExtensionBytes = 36;
constexpr int kMaxGapless = 4095;

// Bytes of side information after the header: where the tag's name begins.
std::size_t side_info_bytes(std::uint32_t header) {
    const bool mpeg1 = (header >> 19 & 3) == 3;
    const bool mono = (header >> 6 & 3) == 3;
    // A stereo MPEG-1 frame has its tag at 4 + 32 = 36, a mono one at 4 + 17 = 21.
    return mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
}

bool is_layer3(std::uint32_t header) { return (header >> 17 & 3) == 1; }

// Where LAME's extension begins in the Info or Xing frame `frame` (one
// whole layer III frame), or 0 when it has none.
std::size_t lame_extension_at(const std::uint8_t* frame, std::size_t size) {
    if (!frame || size < 4) return 0;
    const std::uint32_t header = AV_RB32(frame);
    MpegAudioFrame f;
    if (!parse_mpeg_audio_header(header, f) || !is_layer3(header)) return 0;
    std::size_t at = 4 + side_info_bytes(header);
    if (at + 8 > size) return 0;
    if (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0)
        return 0;
    const std::uint32_t flags = AV_RB32(frame + at + 4);
    // Each flag bit stands for one optional field, so the extension moves forward only by the
    // fields present: with all four it begins 120 bytes after the tag's name. Nothing is read on
    // the way, so the one check at the end covers the whole extension.
    at += 8;
    if (flags & 1) at += 4;
    if (flags & 2) at += 4;
    if (flags & 4) at += 100;
    if (flags & 8) at += 4;
    return at + kExtensionBytes <= size ? at : 0;
}

// Whether FFmpeg's reader takes the delay and padding of a frame whose
// encoder name begins `encoder`.
bool trusted_encoder(const std::uint8_t* encoder) {
    return std::memcmp(encoder, "LAME", 4) == 0 || std::memcmp(encoder, "Lavf", 4) == 0 ||
           std::memcmp(encoder, "Lavc", 4) == 0;
}

}  // namespace

std::uint16_t mp3_tag_crc(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
    static const AVCRC* const table = av_crc_get_table(AV_CRC_16_ANSI_LE);
    return static_cast<std::uint16_t>(av_crc(table, crc, data, size));
}

std::optional<Mp3Gapless> read_mp3_gapless(const std::uint8_t* frame, std::size_t size) {
    const std::size_t at = lame_extension_at(frame, size);
    if (at == 0) return std::nullopt;
    const std::uint8_t* encoder = frame + at;
    if (!trusted_encoder(encoder)) return std::nullopt;
    // Two 12-bit numbers share three bytes: 0x240480 is a delay of 576 and a padding of 1152.
    const std::uint32_t both = AV_RB24(encoder + kGaplessAt);
    // A name of nine characters fills its field and leaves no terminating zero, hence the bounded
    // length.
    const auto* name = reinterpret_cast<const char*>(encoder);
    return Mp3Gapless{static_cast<int>(both >> 12), static_cast<int>(both & 0xFFF),
                      std::string(name, strnlen(name, kEncoderBytes))};
}

bool Mp3InfoFrame::start(std::uint32_t first_header, std::int64_t bit_rate) {
    MpegAudioFrame f;
    if (!parse_mpeg_audio_header(first_header, f) || !is_layer3(first_header)) return false;
    // The stream's version, layer and rate; stereo or mono; no CRC, no
    // padding, no flags.
    const bool mono = (first_header >> 6 & 3) == 3;
    // The mask keeps sync, version, layer and sample rate; the bit that is then set means that no
    // CRC follows the header, so the side information begins right at byte 4.
    std::uint32_t header = (first_header & 0xFFFE0C00u) | 0x00010000u | (mono ? 0xC0u : 0u);
    tag_at_ = 4 + side_info_bytes(header);
    const std::size_t needed = tag_at_ + kExtensionAt + kExtensionBytes;
    std::uint32_t nearest = first_header >> 12 & 15;
    if (bit_rate > 0) {
        std::int64_t best = -1;
        // Index 0 (free format) and 15 (not allowed) name no bit rate. On a tie the lower index
        // stays, as only a smaller distance replaces it.
        for (std::uint32_t index = 1; index < 15; ++index) {
            if (!parse_mpeg_audio_header((header & ~0xF000u) | index << 12, f)) return false;
            const std::int64_t off =
                f.bit_rate > bit_rate ? f.bit_rate - bit_rate : bit_rate - f.bit_rate;
            if (best < 0 || off < best) {
                best = off;
                nearest = index;
            }
        }
    }
    // Frames grow with the bit rate. In stereo MPEG-1 at 44.1 kHz the tag needs 36 + 120 + 36 =
    // 192 bytes: 56 kbit/s gives 182, too few, so 64 kbit/s with 208 is taken.
    for (std::uint32_t index = nearest; index < 15; ++index) {
        const std::uint32_t h = (header & ~0xF000u) | index << 12;
        if (!parse_mpeg_audio_header(h, f)) return false;
        if (static_cast<std::size_t>(f.bytes) < needed) continue;
        header = h;
        frame_.assign(static_cast<std::size_t>(f.bytes), 0);
        AV_WB32(frame_.data(), header);
        std::uint8_t* tag = frame_.data() + tag_at_;
        std::memcpy(tag, "Info", 4);
        AV_WB32(tag + 4, kAllFields);
        for (int i = 0; i < kTocEntries; ++i)
            tag[16 + i] = static_cast<std::uint8_t>(255 * i / kTocEntries);
        std::memcpy(tag + kExtensionAt, "Lavf", 4);
        frames_ = 0;
        // The count starts with this frame's own size, so the noted positions are offsets from its
        // first byte.
        bytes_ = f.bytes;
        music_crc_ = 0;
        first_bit_rate_ = -1;
        variable_ = false;
        positions_.clear();
        every_ = 1;
        since_ = 0;
        return true;
    }
    return false;
}

void Mp3InfoFrame::add_frame(std::size_t bytes, int bit_rate_index) {
    ++frames_;
    bytes_ += static_cast<std::int64_t>(bytes);
    if (first_bit_rate_ < 0)
        first_bit_rate_ = bit_rate_index;
    else if (bit_rate_index != first_bit_rate_)
        variable_ = true;
    if (++since_ < every_) return;
    since_ = 0;
    positions_.push_back(bytes_);
    if (static_cast<int>(positions_.size()) < kPositions) return;
    // Keep every second position; note half as often from now on.
    for (std::size_t i = 1; i < positions_.size(); i += 2) positions_[i / 2] = positions_[i];
    positions_.resize(positions_.size() / 2);
    every_ *= 2;
}

bool rewrite_mp3_gapless(std::uint8_t* frame, std::size_t size, const Mp3Gapless& gapless) {
    const std::size_t at = lame_extension_at(frame, size);
    if (at == 0) return false;
    std::uint8_t* lame = frame + at;
    if (!trusted_encoder(lame)) {
        std::memset(lame, 0, kEncoderBytes);
        std::memcpy(lame, "Lavf", 4);
    }
    const auto delay = static_cast<std::uint32_t>(std::clamp(gapless.delay, 0, kMaxGapless));
    const auto padding = static_cast<std::uint32_t>(std::clamp(gapless.padding, 0, kMaxGapless));
    AV_WB24(lame + kGaplessAt, delay << 12 | padding);
    // The checksum runs from the frame's first byte up to its own field, so it must come after
    // every other change.
    AV_WB16(lame + kTagCrcAt, mp3_tag_crc(0, frame, at + kTagCrcAt));
    return true;
}

void Mp3InfoFrame::finish(const Mp3Gapless& gapless) {
    if (frame_.empty()) return;
    std::uint8_t* tag = frame_.data() + tag_at_;
    std::memcpy(tag, variable_ ? "Xing" : "Info", 4);
    // The frame count leaves out this frame, while the byte count includes it.
    AV_WB32(tag + 8, static_cast<std::uint32_t>(frames_));
    AV_WB32(tag + 12, static_cast<std::uint32_t>(bytes_));
    std::uint8_t* toc = tag + 16;
    toc[0] = 0;
    const auto count = static_cast<std::int64_t>(positions_.size());
    for (int i = 1; i < kTocEntries; ++i) {
        // Entries are 256ths of the stream's bytes; without noted positions they rise evenly. With
        // 200 positions, entry 50 uses positions_[100]. In a very short stream the position may be
        // the stream's end, which gives 256 and is held at 255 to fit a byte.
        std::int64_t point = 256 * i / kTocEntries;
        if (count > 0 && bytes_ > 0)
            point = 256 * positions_[static_cast<std::size_t>(i * count / kTocEntries)] / bytes_;
        toc[i] = static_cast<std::uint8_t>(std::min<std::int64_t>(point, 255));
    }
    std::uint8_t* lame = tag + kExtensionAt;
    const std::string& encoder = gapless.encoder.empty() ? std::string("Lavf") : gapless.encoder;
    // Clearing the field first pads a short name with zeros and removes what an earlier call left.
    std::memset(lame, 0, kEncoderBytes);
    std::memcpy(lame, encoder.data(), std::min(encoder.size(), kEncoderBytes));
    const auto delay = static_cast<std::uint32_t>(std::clamp(gapless.delay, 0, kMaxGapless));
    const auto padding = static_cast<std::uint32_t>(std::clamp(gapless.padding, 0, kMaxGapless));
    AV_WB24(lame + kGaplessAt, delay << 12 | padding);
    AV_WB32(lame + kMusicLengthAt, static_cast<std::uint32_t>(bytes_));
    AV_WB16(lame + kMusicCrcAt, music_crc_);
    const auto tag_bytes = static_cast<std::size_t>(lame + kTagCrcAt - frame_.data());
    AV_WB16(lame + kTagCrcAt, mp3_tag_crc(0, frame_.data(), tag_bytes));
}

}  // namespace tonvale
