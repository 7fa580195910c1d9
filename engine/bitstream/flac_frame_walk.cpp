#include "engine/bitstream/flac_frame_walk.h"

#include <algorithm>
#include <cstring>

namespace tonvale {
namespace {

constexpr std::size_t kBlockHeaderBytes = 4;
constexpr std::size_t kStreamInfoBytes = 34;
constexpr std::size_t kCrc16Bytes = 2;
constexpr std::size_t kMaxHeaderBytes = 16;
// 65535 samples of 8 channels of 32 bits (33 for a side channel), stored
// verbatim, take 2.2 MB; a frame is never longer than this.
constexpr std::size_t kMaxFrameBytes = std::size_t{4} << 20;
// Behind a header come at least one subframe header byte and the CRC-16.
constexpr std::size_t kMinFrameTail = 1 + kCrc16Bytes;

// Where "fLaC" should be: after an ID3v2 tag, if the file starts with one.
std::size_t marker_offset(const std::uint8_t* data, std::size_t size) {
    if (size < 10 || std::memcmp(data, "ID3", 3) != 0) return 0;
    std::size_t tag = 0;  // its size is coded in 4 bytes of 7 bits each
    for (int i = 6; i < 10; ++i) tag = (tag << 7) | (data[i] & 0x7Fu);
    const bool footer = data[5] & 0x10;
    return 10 + tag + (footer ? 10 : 0);
}

// Offset of the stream header's body and of the first frame.
struct Layout {
    std::size_t stream_info = 0;
    std::size_t audio = 0;
};

std::optional<Layout> read_layout(const std::uint8_t* data, std::size_t size) {
    if (!data) return std::nullopt;
    std::size_t at = marker_offset(data, size);
    if (at > size || size - at < 4 || std::memcmp(data + at, "fLaC", 4) != 0) return std::nullopt;
    at += 4;
    Layout layout;
    for (bool first = true;; first = false) {
        if (size - at < kBlockHeaderBytes) return std::nullopt;
        const bool last = data[at] & 0x80;
        const unsigned type = data[at] & 0x7F;
        const std::size_t length =
            (std::size_t{data[at + 1]} << 16) | (data[at + 2] << 8) | data[at + 3];
        at += kBlockHeaderBytes;
        if (type == 127 || size - at < length) return std::nullopt;
        if (first) {
            if (type != 0 || length != kStreamInfoBytes) return std::nullopt;
            layout.stream_info = at;
        }
        at += length;
        if (last) break;
    }
    layout.audio = at;
    return layout;
}

}  // namespace

std::optional<std::size_t> flac_audio_offset(const std::uint8_t* data, std::size_t size) {
    const auto layout = read_layout(data, size);
    if (!layout) return std::nullopt;
    return layout->audio;
}

std::optional<FlacStreamInfo> read_flac_stream_info(const std::uint8_t* data, std::size_t size) {
    const auto layout = read_layout(data, size);
    if (!layout) return std::nullopt;
    const std::uint8_t* s = data + layout->stream_info;
    FlacStreamInfo info;
    info.min_block_size = static_cast<std::uint32_t>((s[0] << 8) | s[1]);
    info.max_block_size = static_cast<std::uint32_t>((s[2] << 8) | s[3]);
    info.format.sample_rate =
        static_cast<std::uint32_t>((s[10] << 12) | (s[11] << 4) | (s[12] >> 4));
    info.format.channels = ((s[12] >> 1) & 0x07) + 1u;
    info.format.bits_per_sample = (((s[12] & 1u) << 4) | (s[13] >> 4)) + 1u;
    info.total_samples = (std::uint64_t{s[13] & 0x0Fu} << 32) | (std::uint64_t{s[14]} << 24) |
                         (std::uint64_t{s[15]} << 16) | (std::uint64_t{s[16]} << 8) | s[17];
    return info;
}

FlacFrameWalker::FlacFrameWalker(const std::uint8_t* data, std::size_t size,
                                 const FlacStreamFormat& format, bool stream_ends)
    : data_(data), size_(data ? size : 0), format_(format), stream_ends_(stream_ends) {}

void FlacFrameWalker::more(const std::uint8_t* data, std::size_t size, bool stream_ends) {
    data_ = data;
    size_ = data ? size : 0;
    stream_ends_ = stream_ends;
    pos_ = 0;
    needs_more_ = false;
}

std::optional<FlacWalkedFrame> FlacFrameWalker::wait_for_more() {
    needs_more_ = true;
    return std::nullopt;
}

bool flac_frame_fits(const FlacFrameHeader& h, const FlacStreamFormat& format) {
    return (h.sample_rate == 0 || h.sample_rate == format.sample_rate) &&
           (h.bits_per_sample == 0 || h.bits_per_sample == format.bits_per_sample) &&
           h.channels == format.channels;
}

std::optional<FlacWalkedFrame> FlacFrameWalker::fail(std::size_t offset, const char* reason) {
    stop_ = FlacWalkStop{offset, reason};
    return std::nullopt;
}

std::optional<FlacWalkedFrame> FlacFrameWalker::next() {
    if (stop_ || needs_more_) return std::nullopt;
    if (pos_ == size_) return stream_ends_ ? std::nullopt : wait_for_more();
    if (!header_) header_ = read_flac_frame_header(data_ + pos_, size_ - pos_);
    if (!header_ && !stream_ends_ && size_ - pos_ < kMaxHeaderBytes) return wait_for_more();
    if (!header_) return fail(pos_, "no valid frame header");
    const FlacFrameHeader h = *header_;
    if (!flac_frame_fits(h, format_)) {
        fail(pos_, "frame header does not match the stream");
        // Past the first frame, the frame before ended here by its CRC-16.
        stop_->other_format = frames_ > 0;
        return std::nullopt;
    }
    if (frames_ == 0) {
        variable_ = h.variable_block_size;
        first_block_size_ = h.block_size;
    } else if (h.variable_block_size != variable_) {
        return fail(pos_, "blocking strategy changes");
    } else if (h.number != following_) {
        return fail(pos_, "frame number out of sequence");
    }

    // The frame ends at the first valid header where the checksum of the
    // bytes before it holds. Any header counts, so that a frame missing
    // behind this one (the checksum of several whole frames holds too) stops
    // the walk at the next frame's number instead of making one long frame.
    // `crc` is the checksum of [pos_, checked). Until the stream's end is in
    // the buffer, only candidates with a whole header's room behind them are
    // judged; the search goes on from `limit` after more().
    const std::size_t limit = stream_ends_ ? size_ : size_ - std::min(size_, kMaxHeaderBytes - 1);
    std::uint16_t crc = crc_;
    std::size_t checked = pos_ + checked_;
    std::size_t scan = pos_ + std::max(scan_, h.header_bytes + kMinFrameTail);
    std::optional<FlacFrameHeader> next_header;
    std::size_t end = size_;
    while (scan < limit) {
        const void* hit = std::memchr(data_ + scan, 0xFF, limit - scan);
        if (!hit) {
            scan = limit;
            break;
        }
        const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data_);
        scan = at + 1;
        if (scan >= size_ || (data_[scan] & 0xFE) != 0xF8) continue;
        const auto candidate = read_flac_frame_header(data_ + at, size_ - at);
        if (!candidate) continue;
        crc = flac_crc16_update(crc, data_ + checked, at - checked);
        checked = at;
        if (crc != 0) continue;
        next_header = candidate;
        end = at;
        break;
    }
    if (!next_header && size_ - pos_ > kMaxFrameBytes)
        return fail(pos_, "no frame end within the largest frame size");
    if (!next_header && !stream_ends_) {
        crc_ = crc;
        checked_ = checked - pos_;
        scan_ = scan - pos_;
        return wait_for_more();
    }
    if (!next_header) {
        if (pos_ + h.header_bytes + kMinFrameTail > size_) return fail(pos_, "frame cut short");
        crc = flac_crc16_update(crc, data_ + checked, size_ - checked);
        if (crc != 0) return fail(pos_, "frame damaged, cut short or followed by no valid frame");
    }
    // A whole frame followed by a valid one of another format: the file
    // changes format there (checked first: the frame before such a change is
    // often a stream's short last frame).
    if (next_header && !flac_frame_fits(*next_header, format_)) {
        fail(end, "frame header does not match the stream");
        stop_->other_format = true;
        return std::nullopt;
    }
    // Fixed block size: every frame but the last holds the first one's samples.
    if (!variable_ &&
        (next_header ? h.block_size != first_block_size_ : h.block_size > first_block_size_))
        return fail(pos_, "block size changes in a stream of fixed block size");

    const FlacWalkedFrame frame{pos_, end - pos_, h.block_size, h.number, variable_};
    pos_ = end;
    header_ = next_header;
    following_ = h.number + (variable_ ? h.block_size : 1);
    crc_ = 0;
    checked_ = 0;
    scan_ = 0;
    ++frames_;
    samples_ += h.block_size;
    return frame;
}

}  // namespace tonvale
