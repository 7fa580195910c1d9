#include "engine/bitstream/flac_frame.h"

#include <array>
#include <cstring>

extern "C" {
#include <libavutil/crc.h>
}

#include "engine/bitstream/crc16_fold.h"

namespace tonvale {
namespace {

constexpr std::size_t kCrc16Bytes = 2;
constexpr std::size_t kMaxHeaderBytes = 16;  // 4 fixed + 7 number + 2 + 2 + CRC-8

template <typename T, unsigned Bits, unsigned Poly>
constexpr std::array<T, 256> crc_table() {
    std::array<T, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte << (Bits - 8);
        for (int bit = 0; bit < 8; ++bit) {
            const unsigned top = 1u << (Bits - 1);
            crc = (crc & top) ? ((crc << 1) ^ Poly) : (crc << 1);
        }
        table[byte] = static_cast<T>(crc & ((1u << Bits) - 1));
    }
    return table;
}

constexpr auto kCrc16 = crc_table<std::uint16_t, 16, 0x8005>();

// CRC-16 eight bytes at a time: table k holds the checksum of a byte
// followed by k zero bytes. Long runs are folded first where the processor
// can (engine/bitstream/crc16_fold.h); the table takes what is left. This is
// our own rather than libavutil's av_crc (one lookup per byte) because a FLAC
// join checks every byte of its rows' audio with it: measured, av_crc made the
// checksum several times slower, most of the join's processor time. The CRC-8
// of the short frame headers is av_crc's.
constexpr std::array<std::array<std::uint16_t, 256>, 8> crc16_slices() {
    std::array<std::array<std::uint16_t, 256>, 8> t{};
    t[0] = kCrc16;
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t x = 0; x < 256; ++x)
            t[k][x] = static_cast<std::uint16_t>((t[k - 1][x] << 8) ^ kCrc16[t[k - 1][x] >> 8]);
    return t;
}
constexpr auto kCrc16Slices = crc16_slices();

// Product of two remainders modulo the CRC-16 polynomial (carry-less).
constexpr std::uint16_t crc16_multiply(std::uint16_t a, std::uint16_t b) {
    unsigned product = 0;
    for (int bit = 15; bit >= 0; --bit) {
        product = (product & 0x8000) ? ((product << 1) ^ 0x8005) : (product << 1);
        if ((b >> bit) & 1) product ^= a;
    }
    return static_cast<std::uint16_t>(product & 0xFFFF);
}

// Entry k: x^(8 * 2^k) modulo the polynomial, the factor that appends 2^k
// zero bytes to a message whose CRC-16 is the other factor.
constexpr std::array<std::uint16_t, 64> crc16_zero_powers() {
    std::array<std::uint16_t, 64> p{};
    p[0] = 0x0100;  // x^8
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = crc16_multiply(p[k - 1], p[k - 1]);
    return p;
}
constexpr auto kCrc16ZeroPowers = crc16_zero_powers();

// Entry n: x^(8 n) modulo the polynomial, for runs of n zero bytes up to
// the length of most FLAC frames.
constexpr std::size_t kCrc16ZeroRunBits = 13;
constexpr std::array<std::uint16_t, std::size_t{1} << kCrc16ZeroRunBits> crc16_zero_runs() {
    std::array<std::uint16_t, std::size_t{1} << kCrc16ZeroRunBits> p{};
    p[0] = 1;
    for (std::size_t n = 1; n < p.size(); ++n)
        p[n] = static_cast<std::uint16_t>((p[n - 1] << 8) ^ kCrc16[p[n - 1] >> 8]);
    return p;
}
constexpr auto kCrc16ZeroRuns = crc16_zero_runs();

// crc16_multiply without a reduction per bit: the carry-less product, then
// its upper half times x^16 reduced as the checksum of its two bytes.
std::uint16_t crc16_product(std::uint16_t a, std::uint16_t b) {
    std::uint32_t p = 0;
    for (unsigned bit = 0; bit < 16; ++bit)
        p ^= (std::uint32_t{a} << bit) & (0u - ((static_cast<unsigned>(b) >> bit) & 1u));
    const unsigned high = p >> 16;
    const unsigned c = kCrc16[high >> 8];
    return static_cast<std::uint16_t>(p ^ (c << 8) ^ kCrc16[(c >> 8) ^ (high & 0xFF)]);
}

constexpr std::array<std::uint32_t, 12> kSampleRates = {0,     88200, 176400, 192000, 8000,  16000,
                                                        22050, 24000, 32000,  44100,  48000, 96000};
constexpr std::array<unsigned, 8> kSampleSizes = {0, 8, 12, 0, 16, 20, 24, 32};

// Length of the UTF-8-like coding of `n` (up to 36 bits in 7 bytes).
std::size_t coded_length(std::uint64_t n) {
    if (n < 0x80) return 1;
    std::size_t bytes = 2;
    // A lead byte of a b-byte coding keeps 7 - b bits, each follow-up byte 6.
    while (bytes < 7 && n >= (std::uint64_t{1} << (5 * bytes + 1))) ++bytes;
    return bytes;
}

void write_coded(std::uint64_t n, std::size_t bytes, std::uint8_t* out) {
    if (bytes == 1) {
        out[0] = static_cast<std::uint8_t>(n);
        return;
    }
    for (std::size_t i = bytes - 1; i > 0; --i) {
        out[i] = static_cast<std::uint8_t>(0x80 | (n & 0x3F));
        n >>= 6;
    }
    const auto lead_mask = static_cast<std::uint8_t>(0xFF00u >> bytes);
    out[0] = static_cast<std::uint8_t>(lead_mask | n);
}

// Reads the coded number at `at`; returns its length, or 0 when badly coded.
std::size_t read_coded(const std::uint8_t* data, std::size_t size, std::size_t at,
                       std::uint64_t& n) {
    if (at >= size) return 0;
    const std::uint8_t lead = data[at];
    std::size_t bytes = 1;
    while (bytes <= 7 && (lead & (0x80u >> (bytes - 1)))) ++bytes;
    // bytes - 1 leading one bits: none is a 1-byte number, one is invalid.
    const std::size_t ones = bytes - 1;
    if (ones == 1 || (ones == 7 && (lead & 1))) return 0;
    bytes = ones == 0 ? 1 : ones;
    if (at + bytes > size) return 0;
    n = bytes == 1 ? lead : (lead & (0x7Fu >> bytes));
    for (std::size_t i = 1; i < bytes; ++i) {
        if ((data[at + i] & 0xC0) != 0x80) return 0;
        n = (n << 6) | (data[at + i] & 0x3F);
    }
    return bytes;
}

}  // namespace

std::uint8_t flac_crc8(const std::uint8_t* data, std::size_t size) {
    static const AVCRC* const table = av_crc_get_table(AV_CRC_8_ATM);
    return static_cast<std::uint8_t>(av_crc(table, 0, data, size));
}

std::uint16_t flac_crc16(const std::uint8_t* data, std::size_t size) {
    return flac_crc16_update(0, data, size);
}

namespace {

std::uint16_t crc16_by_table(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
    const auto& t = kCrc16Slices;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint8_t* b = data + i;
        crc = static_cast<std::uint16_t>(t[7][b[0] ^ (crc >> 8)] ^ t[6][b[1] ^ (crc & 0xFF)] ^
                                         t[5][b[2]] ^ t[4][b[3]] ^ t[3][b[4]] ^ t[2][b[5]] ^
                                         t[1][b[6]] ^ t[0][b[7]]);
    }
    for (; i < size; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16[(crc >> 8) ^ data[i]]);
    return crc;
}

}  // namespace

std::uint16_t flac_crc16_update(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
    std::uint8_t rest[16];
    if (const std::size_t folded = crc16_fold(crc, data, size, rest)) {
        crc = crc16_by_table(0, rest, sizeof rest);
        data += folded;
        size -= folded;
    }
    return crc16_by_table(crc, data, size);
}

std::uint16_t flac_crc16_shift(std::uint16_t crc, std::uint64_t zero_bytes) {
    // Up to a frame's length from the table, the rest a power of two at a time.
    std::uint16_t out = crc16_product(crc, kCrc16ZeroRuns[zero_bytes % kCrc16ZeroRuns.size()]);
    zero_bytes /= kCrc16ZeroRuns.size();
    for (std::size_t k = kCrc16ZeroRunBits; zero_bytes != 0; ++k, zero_bytes >>= 1)
        if (zero_bytes & 1) out = crc16_product(out, kCrc16ZeroPowers[k]);
    return out;
}

std::optional<FlacFrameHeader> read_flac_frame_header(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 6) return std::nullopt;
    if (data[0] != 0xFF || (data[1] & 0xFE) != 0xF8) return std::nullopt;
    const unsigned block_code = data[2] >> 4;
    const unsigned rate_code = data[2] & 0x0F;
    const unsigned channels = data[3] >> 4;
    const unsigned sample_size = (data[3] >> 1) & 0x07;
    if (block_code == 0 || rate_code == 0x0F || channels > 10 || sample_size == 3 || (data[3] & 1))
        return std::nullopt;
    FlacFrameHeader h;
    h.variable_block_size = data[1] & 1;
    h.number_bytes = read_coded(data, size, h.number_offset, h.number);
    if (h.number_bytes == 0 || (!h.variable_block_size && h.number_bytes > 6)) return std::nullopt;
    std::size_t at = h.number_offset + h.number_bytes;
    const std::size_t block_at = at;
    if (block_code == 6) at += 1;
    if (block_code == 7) at += 2;
    const std::size_t rate_at = at;
    if (rate_code == 12) at += 1;
    if (rate_code == 13 || rate_code == 14) at += 2;
    h.header_bytes = at + 1;
    if (h.header_bytes > size) return std::nullopt;
    if (flac_crc8(data, at) != data[at]) return std::nullopt;

    if (block_code == 1)
        h.block_size = 192;
    else if (block_code <= 5)
        h.block_size = 576u << (block_code - 2);
    else if (block_code == 6)
        h.block_size = data[block_at] + 1u;
    else if (block_code == 7)
        h.block_size = ((data[block_at] << 8) | data[block_at + 1]) + 1u;
    else
        h.block_size = 256u << (block_code - 8);
    if (rate_code < 12)
        h.sample_rate = kSampleRates[rate_code];
    else if (rate_code == 12)
        h.sample_rate = data[rate_at] * 1000u;
    else
        h.sample_rate = ((data[rate_at] << 8) | data[rate_at + 1]) * (rate_code == 13 ? 1u : 10u);
    h.bits_per_sample = kSampleSizes[sample_size];
    // 8 to 10: two channels, stored as left/side, side/right or mid/side.
    h.channels = channels < 8 ? channels + 1 : 2;
    return h;
}

std::optional<FlacFrameHeader> read_flac_frame(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 6 + kCrc16Bytes) return std::nullopt;
    const auto h = read_flac_frame_header(data, size - kCrc16Bytes);
    if (!h) return std::nullopt;
    const std::uint16_t stored = static_cast<std::uint16_t>((data[size - 2] << 8) | data[size - 1]);
    if (flac_crc16(data, size - kCrc16Bytes) != stored) return std::nullopt;
    return h;
}

std::size_t renumber_flac_frame(std::uint8_t* data, std::size_t size, std::uint64_t number) {
    const auto h = read_flac_frame(data, size);
    if (!h) return 0;
    return renumber_flac_frame(data, size, size, number, h->variable_block_size);
}

namespace {

// The header `h` of the frame in `data` (`size` bytes) gets when it carries
// `number`, into `header` (its CRC-8 made anew), and the frame's new CRC-16:
// derived from the old one with `valid`, else made over `body` (the frame's
// bytes after the header, up to its CRC-16). Returns the new header's length.
std::size_t renumbered_header(const std::uint8_t* data, std::size_t size, const FlacFrameHeader& h,
                              std::size_t bytes, std::uint64_t number, bool sample_number,
                              bool valid, std::array<std::uint8_t, kMaxHeaderBytes>& header,
                              std::uint16_t& crc) {
    std::memcpy(header.data(), data, h.number_offset);
    header[1] = static_cast<std::uint8_t>((header[1] & 0xFE) | (sample_number ? 1 : 0));
    write_coded(number, bytes, header.data() + h.number_offset);
    const std::size_t tail = h.header_bytes - 1 - (h.number_offset + h.number_bytes);
    std::memcpy(header.data() + h.number_offset + bytes, data + h.number_offset + h.number_bytes,
                tail);
    const std::size_t header_size = h.number_offset + bytes + tail;
    header[header_size] = flac_crc8(header.data(), header_size);
    const std::size_t body = size - kCrc16Bytes - h.header_bytes;
    if (valid) {
        // The footer is shift(crc(header), |body|) xor crc(body): swapping the
        // header changes it by the shifted difference of the headers' CRC-16s.
        const auto old_crc = static_cast<std::uint16_t>((data[size - 2] << 8) | data[size - 1]);
        const auto header_change = static_cast<std::uint16_t>(
            flac_crc16(data, h.header_bytes) ^ flac_crc16(header.data(), header_size + 1));
        crc = static_cast<std::uint16_t>(old_crc ^ flac_crc16_shift(header_change, body));
    } else {
        crc = flac_crc16_update(flac_crc16(header.data(), header_size + 1), data + h.header_bytes,
                                body);
    }
    return header_size + 1;
}

// Rewrites the frame in `data`, whose header is `h`, to carry `number`: the
// new header goes in place of the old, the body moves behind it, and the
// CRC-16 follows. Returns the new size (0 when it does not fit, nothing
// changed).
std::size_t rewrite_number(std::uint8_t* data, std::size_t size, std::size_t capacity,
                           const FlacFrameHeader& h, std::uint64_t number, bool sample_number) {
    if (capacity < size || size < h.header_bytes + kCrc16Bytes) return 0;
    const std::size_t bytes = coded_length(number);
    if (bytes > h.number_bytes + (capacity - size) || (!sample_number && bytes > 6)) return 0;
    std::array<std::uint8_t, kMaxHeaderBytes> header{};
    std::uint16_t crc = 0;
    const std::size_t header_size =
        renumbered_header(data, size, h, bytes, number, sample_number, false, header, crc);
    const std::size_t body = size - kCrc16Bytes - h.header_bytes;
    std::memmove(data + header_size, data + h.header_bytes, body);
    std::memcpy(data, header.data(), header_size);
    const std::size_t new_size = header_size + body + kCrc16Bytes;
    data[new_size - 2] = static_cast<std::uint8_t>(crc >> 8);
    data[new_size - 1] = static_cast<std::uint8_t>(crc & 0xFF);
    return new_size;
}

}  // namespace

std::size_t renumber_flac_frame(std::uint8_t* data, std::size_t size, std::size_t capacity,
                                std::uint64_t number, bool sample_number) {
    const auto h = read_flac_frame(data, size);
    if (!h) return 0;
    return rewrite_number(data, size, capacity, *h, number, sample_number);
}

std::optional<FlacFramePieces> renumbered_valid_flac_frame(const std::uint8_t* data,
                                                           std::size_t size, std::uint64_t number,
                                                           bool sample_number) {
    if (!data || size < kCrc16Bytes) return std::nullopt;
    const auto h = read_flac_frame_header(data, size - kCrc16Bytes);
    if (!h || size < h->header_bytes + kCrc16Bytes) return std::nullopt;
    const std::size_t bytes = coded_length(number);
    if (bytes > 7 || (!sample_number && bytes > 6)) return std::nullopt;
    FlacFramePieces pieces;
    std::array<std::uint8_t, kMaxHeaderBytes> header{};
    std::uint16_t crc = 0;
    pieces.header_size =
        renumbered_header(data, size, *h, bytes, number, sample_number, true, header, crc);
    std::memcpy(pieces.header, header.data(), pieces.header_size);
    pieces.body_offset = h->header_bytes;
    pieces.body_size = size - kCrc16Bytes - h->header_bytes;
    pieces.crc[0] = static_cast<std::uint8_t>(crc >> 8);
    pieces.crc[1] = static_cast<std::uint8_t>(crc & 0xFF);
    return pieces;
}

std::size_t FlacRenumbering::apply(std::uint8_t* data, std::size_t size) {
    const auto h = read_flac_frame(data, size);
    if (!h) return size;
    if (!first_) first_ = h->number;
    if (h->number < *first_) return size;
    const std::size_t renumbered = renumber_flac_frame(data, size, h->number - *first_);
    return renumbered ? renumbered : size;
}

}  // namespace tonvale
