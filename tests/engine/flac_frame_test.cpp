// FLAC frame renumbering and PCM splitting, on bytes built here: the frames
// are assembled with a bit-by-bit CRC of the test's own, so the engine's
// table-driven checksums are checked against an independent computation.

#include "engine/bitstream/flac_frame.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cut/pcm_trim.h"

using namespace tonvale;

namespace {

using Bytes = std::vector<std::uint8_t>;

unsigned bitwise_crc(const Bytes& data, int bits, unsigned poly) {
    const unsigned top = 1u << (bits - 1);
    const unsigned mask = (1u << bits) - 1;
    unsigned crc = 0;
    for (std::uint8_t byte : data) {
        for (int b = 7; b >= 0; --b) {
            const bool in = ((byte >> b) & 1) != 0;
            const bool out = (crc & top) != 0;
            crc = (crc << 1) & mask;
            if (in != out) crc ^= poly;
        }
    }
    return crc;
}

// A frame: the 4 fixed header bytes, the coded number, the optional block
// size and sample rate bytes, CRC-8, a body, CRC-16.
Bytes frame(bool variable, const Bytes& coded, std::uint8_t codes = 0xC9, const Bytes& extra = {},
            const Bytes& body = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
            std::uint8_t format = 0x18) {
    Bytes f = {0xFF, static_cast<std::uint8_t>(variable ? 0xF9 : 0xF8), codes, format};
    f.insert(f.end(), coded.begin(), coded.end());
    f.insert(f.end(), extra.begin(), extra.end());
    f.push_back(static_cast<std::uint8_t>(bitwise_crc(f, 8, 0x07)));
    f.insert(f.end(), body.begin(), body.end());
    const unsigned crc = bitwise_crc(f, 16, 0x8005);
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return f;
}

const std::string kCheck = "123456789";

}  // namespace

TEST(FlacFrame, ChecksumsMatchTheirStandardCheckValues) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(kCheck.data());
    EXPECT_EQ(flac_crc8(p, kCheck.size()), 0xF4);     // CRC-8 (polynomial 0x07)
    EXPECT_EQ(flac_crc16(p, kCheck.size()), 0xFEE8);  // CRC-16 (polynomial 0x8005, not reflected)
    const Bytes some = {0xFF, 0xF8, 0xC9, 0x18, 0x00, 0x42, 0x80, 0x01};
    EXPECT_EQ(flac_crc8(some.data(), some.size()), bitwise_crc(some, 8, 0x07));
    EXPECT_EQ(flac_crc16(some.data(), some.size()), bitwise_crc(some, 16, 0x8005));
}

// A running checksum, continued over pieces, and the checksum of zero bytes
// appended or of two messages joined, against the checksum of the whole.
TEST(FlacFrame, ChecksumsContinueShiftAndCombine) {
    Bytes data(5000);
    std::uint32_t seed = 12345;
    for (auto& b : data) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    const std::uint16_t whole = flac_crc16(data.data(), data.size());
    for (const std::size_t split : {0, 1, 7, 8, 9, 1000, 4999, 5000}) {
        SCOPED_TRACE(split);
        const std::uint16_t head = flac_crc16(data.data(), split);
        const std::uint16_t tail = flac_crc16(data.data() + split, data.size() - split);
        EXPECT_EQ(flac_crc16_update(head, data.data() + split, data.size() - split), whole);
        EXPECT_EQ(flac_crc16_combine(head, tail, data.size() - split), whole);
    }
    const Bytes zeros(100000, 0);
    for (const std::uint16_t crc : {0x0001, 0x8005, 0xFEE8, 0xFFFF}) {
        for (const std::size_t n : {0, 1, 2, 7, 8, 255, 4096, 100000}) {
            SCOPED_TRACE(::testing::Message() << crc << " and " << n << " zero bytes");
            EXPECT_EQ(flac_crc16_shift(crc, n), flac_crc16_update(crc, zeros.data(), n));
        }
        // Lengths too long to write out: shifting by a and then b is shifting by a + b.
        const std::uint64_t a = (1ull << 40) + 3, b = (1ull << 62) + 12345;
        EXPECT_EQ(flac_crc16_shift(flac_crc16_shift(crc, a), b), flac_crc16_shift(crc, a + b));
        EXPECT_NE(flac_crc16_shift(crc, a), 0);
    }
}

// Long runs are folded sixteen bytes at a time where the processor can:
// every length around the block sizes, every alignment, a running checksum
// carried in, against the bit-by-bit checksum of the whole message.
TEST(FlacFrame, LongChecksumsMatchTheBitwiseOneAtEveryLengthAndAlignment) {
    Bytes data(70000);
    std::uint32_t seed = 777;
    for (auto& b : data) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (const std::size_t n : {1023, 1024, 1025, 4096 + 13, 65536 + 63}) lengths.push_back(n);
    for (const std::size_t n : lengths) {
        for (const std::size_t offset : {0, 1, 3}) {
            const Bytes prefix(data.begin(), data.begin() + 5 + offset);
            const Bytes run(data.begin() + 5 + offset, data.begin() + 5 + offset + n);
            Bytes whole = prefix;
            whole.insert(whole.end(), run.begin(), run.end());
            SCOPED_TRACE(::testing::Message() << n << " bytes at offset " << offset);
            const auto carried = static_cast<std::uint16_t>(bitwise_crc(prefix, 16, 0x8005));
            ASSERT_EQ(flac_crc16_update(carried, data.data() + 5 + offset, n),
                      bitwise_crc(whole, 16, 0x8005));
        }
    }
}

struct RenumberCase {
    const char* name;
    bool variable;
    Bytes old_coded;
    std::uint64_t old_number;
    std::uint64_t new_number;
    Bytes new_coded;
    std::uint8_t codes;  // block size code << 4 | sample rate code
    Bytes extra;         // the bytes those codes call for
};

TEST(FlacFrame, RenumberingRewritesTheNumberAndBothChecksums) {
    const std::vector<RenumberCase> cases = {
        {"frame 70 to 0", false, {0x46}, 70, 0, {0x00}, 0xC9, {}},
        {"frame 200 to 0, header one byte shorter", false, {0xC3, 0x88}, 200, 0, {0x00}, 0xC9, {}},
        {"frame 200 to 130, same length", false, {0xC3, 0x88}, 200, 130, {0xC2, 0x82}, 0xC9, {}},
        {"sample 286720 to 0", true, {0xF1, 0x86, 0x80, 0x80}, 286720, 0, {0x00}, 0xC9, {}},
        {"sample 2^35 to 4096",
         true,
         {0xFE, 0xA0, 0x80, 0x80, 0x80, 0x80, 0x80},
         std::uint64_t{1} << 35,
         4096,
         {0xE1, 0x80, 0x80},
         0xC9,
         {}},
        // Block size and sample rate bytes after the number move with it.
        {"explicit block size and rate",
         false,
         {0xC3, 0x88},
         200,
         3,
         {0x03},
         0x7D,
         {0x11, 0xFF, 0xAC, 0x44}},
        {"8-bit block size, rate in kHz",
         true,
         {0xE1, 0x80, 0x80},
         4096,
         0,
         {0x00},
         0x6C,
         {0x3F, 0x60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = frame(c.variable, c.old_coded, c.codes, c.extra);
        const auto header = read_flac_frame(f.data(), f.size());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->number, c.old_number);
        EXPECT_EQ(header->variable_block_size, c.variable);
        EXPECT_EQ(header->header_bytes, 4 + c.old_coded.size() + c.extra.size() + 1);

        const Bytes expected = frame(c.variable, c.new_coded, c.codes, c.extra);
        const std::size_t size = renumber_flac_frame(f.data(), f.size(), c.new_number);
        ASSERT_EQ(size, expected.size());
        EXPECT_EQ(Bytes(f.begin(), f.begin() + static_cast<long>(size)), expected);
        const auto again = read_flac_frame(f.data(), size);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->number, c.new_number);
    }
}

TEST(FlacFrame, WhatIsNoWholeValidFrameIsLeftAlone) {
    const Bytes good = frame(false, {0xC3, 0x88});
    auto damaged = [&](std::size_t at, std::uint8_t x) {
        Bytes f = good;
        f[at] ^= x;
        return f;
    };
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"sync code", damaged(1, 0x02)},
        {"header checksum", damaged(6, 0x01)},
        {"body (frame checksum)", damaged(9, 0x40)},
        {"frame checksum", damaged(good.size() - 1, 0x01)},
        {"badly coded number", frame(false, {0x83})},
        {"7-byte number in a fixed block size frame",
         frame(false, {0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81})},
        {"reserved sample size", frame(false, {0x01}, 0xC9, {}, {0x00, 0x01}, 0x16)},
        {"reserved channel assignment", frame(false, {0x01}, 0xC9, {}, {0x00, 0x01}, 0xB8)},
        {"too short", Bytes(good.begin(), good.begin() + 6)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Bytes f = bytes;
        EXPECT_EQ(renumber_flac_frame(f.data(), f.size(), 0), 0u);
        EXPECT_EQ(f, bytes);
        FlacRenumbering renumbering;
        EXPECT_EQ(renumbering.apply(f.data(), f.size()), f.size());
        EXPECT_EQ(f, bytes);
    }
    // A number that would need more bytes than the old one is refused too.
    Bytes f = good;
    EXPECT_EQ(renumber_flac_frame(f.data(), f.size(), 5000), 0u);
    EXPECT_EQ(f, good);
}

// Every cut-off and every single flipped bit of a frame (its header carrying
// every optional field) is either refused untouched or, where both checksums
// still hold, rewritten into a frame that reads back with the new number.
TEST(FlacFrame, TruncatedOrFlippedFramesAreRefusedOrStayValid) {
    const Bytes good = frame(true, {0xF1, 0x86, 0x80, 0x80}, 0x7D, {0x11, 0xFF, 0xAC, 0x44});
    std::vector<Bytes> variants;
    for (std::size_t n = 0; n < good.size(); ++n)
        variants.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes f = good;
        f[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        variants.push_back(f);
    }
    for (const Bytes& v : variants) {
        Bytes f = v;
        const std::size_t size = renumber_flac_frame(f.data(), f.size(), 7);
        if (size == 0) {
            EXPECT_EQ(f, v);
            continue;
        }
        const auto h = read_flac_frame(f.data(), size);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->number, 7u);
    }
}

TEST(FlacFrame, AStreamIsRenumberedFromItsFirstFrame) {
    FlacRenumbering renumbering;
    const std::vector<std::pair<Bytes, Bytes>> frames = {
        {frame(false, {0xC3, 0x88}), frame(false, {0x00})},  // 200 -> 0
        {frame(false, {0xC3, 0x89}), frame(false, {0x01})},  // 201 -> 1
        {frame(false, {0xC3, 0x8A}, 0xC9, {}, {0x01, 0x02, 0x03}),
         frame(false, {0x02}, 0xC9, {}, {0x01, 0x02, 0x03})},  // 202 -> 2, another body
        {frame(false, {0x46}), frame(false, {0x46})},          // before the first: kept
    };
    for (const auto& [in, want] : frames) {
        Bytes f = in;
        const std::size_t size = renumbering.apply(f.data(), f.size());
        EXPECT_EQ(Bytes(f.begin(), f.begin() + static_cast<long>(size)), want);
    }
}

TEST(PcmTrim, SplittableCodecsAndTheirSampleWidths) {
    EXPECT_EQ(pcm_sample_bytes(AV_CODEC_ID_PCM_S16LE), 2);
    EXPECT_EQ(pcm_sample_bytes(AV_CODEC_ID_PCM_S24BE), 3);
    EXPECT_EQ(pcm_sample_bytes(AV_CODEC_ID_PCM_F64LE), 8);
    EXPECT_EQ(pcm_sample_bytes(AV_CODEC_ID_PCM_MULAW), 1);
    // Planar PCM, PCM with block headers and compressed codecs stay whole.
    EXPECT_EQ(pcm_sample_bytes(AV_CODEC_ID_PCM_S16LE_PLANAR), 0);
    EXPECT_EQ(pcm_sample_bytes(AV_CODEC_ID_PCM_DVD), 0);
    EXPECT_EQ(pcm_sample_bytes(AV_CODEC_ID_PCM_BLURAY), 0);
    EXPECT_EQ(pcm_sample_bytes(AV_CODEC_ID_FLAC), 0);
}

TEST(PcmTrim, PacketsAreCutAtTheClipsFirstAndEndSample) {
    struct Case {
        const char* name;
        std::int64_t first, samples;
        PcmKeep want;
    };
    // The clip is the samples [40000, 120000) (5 s to 15 s at 8 kHz).
    const std::vector<Case> cases = {
        {"wholly before", 36000, 2048, {0, 0, false}},
        {"ends exactly at the start", 37952, 2048, {0, 0, false}},
        {"over the start", 38912, 2048, {1088, 960, false}},
        {"starts exactly at the start", 40000, 2048, {0, 2048, false}},
        {"inside", 100000, 2048, {0, 2048, false}},
        {"over the end", 118784, 2048, {0, 1216, false}},
        {"ends exactly at the end", 117952, 2048, {0, 2048, false}},
        {"starts exactly at the end", 120000, 2048, {0, 0, true}},
        {"after the end", 130000, 2048, {0, 0, true}},
        {"over the whole clip", 0, 200000, {40000, 80000, false}},
        {"empty", 50000, 0, {0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PcmKeep k = pcm_keep(c.first, c.samples, 40000, 120000);
        EXPECT_EQ(k.skip, c.want.skip);
        EXPECT_EQ(k.keep, c.want.keep);
        EXPECT_EQ(k.past_end, c.want.past_end);
    }
}
