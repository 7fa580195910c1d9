#include "engine/bitstream/crc16_fold.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TONVALE_CRC16_FOLD 1
#endif

namespace tonvale {
namespace {

constexpr std::uint32_t kPolynomial = 0x18005;

// x^n modulo the polynomial.
constexpr std::uint64_t x_power(unsigned n) {
    std::uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= kPolynomial;
    }
    return r;
}

}  // namespace

#if TONVALE_CRC16_FOLD

bool crc16_fold_available() {
    static const bool available =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return available;
}

#define TONVALE_FOLD_TARGET __attribute__((target("pclmul,ssse3")))

namespace {

TONVALE_FOLD_TARGET inline __m128i reversed(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

TONVALE_FOLD_TARGET inline __m128i load_block(const std::uint8_t* at) {
    return reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// `by` holds x^(d+64) mod P in its low half and x^d mod P in its high half.
TONVALE_FOLD_TARGET inline __m128i fold(__m128i block, __m128i by) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, by, 0x01),
                         _mm_clmulepi64_si128(block, by, 0x10));
}

__m128i fold_factors(unsigned d) {
    return _mm_set_epi64x(static_cast<long long>(x_power(d)),
                          static_cast<long long>(x_power(d + 64)));
}

}  // namespace

// Sixteen bytes are read as one polynomial of degree < 128, the first byte's
// top bit the highest term. A block B lying d bits before the end of the run
// counts as B * x^d; its 64-bit halves H and L are replaced by
// H * (x^(d+64) mod P) + L * (x^d mod P), at most 80 bits, and added to the
// block d bits on. What is left at the end is congruent to the whole run.
TONVALE_FOLD_TARGET std::size_t crc16_fold(std::uint16_t crc, const std::uint8_t* data,
                                           std::size_t size, std::uint8_t rest[16]) {
    if (size < 64 || !crc16_fold_available()) return 0;
    static const __m128i by512 = fold_factors(512);
    static const __m128i by128 = fold_factors(128);

    // The running checksum goes into the first two bytes.
    __m128i a0 = _mm_xor_si128(load_block(data),
                               _mm_set_epi64x(static_cast<long long>(std::uint64_t{crc} << 48), 0));
    __m128i a1 = load_block(data + 16);
    __m128i a2 = load_block(data + 32);
    __m128i a3 = load_block(data + 48);
    std::size_t at = 64;
    for (; at + 64 <= size; at += 64) {
        a0 = _mm_xor_si128(fold(a0, by512), load_block(data + at));
        a1 = _mm_xor_si128(fold(a1, by512), load_block(data + at + 16));
        a2 = _mm_xor_si128(fold(a2, by512), load_block(data + at + 32));
        a3 = _mm_xor_si128(fold(a3, by512), load_block(data + at + 48));
    }
    __m128i r = _mm_xor_si128(fold(a0, by128), a1);
    r = _mm_xor_si128(fold(r, by128), a2);
    r = _mm_xor_si128(fold(r, by128), a3);
    for (; at + 16 <= size; at += 16) r = _mm_xor_si128(fold(r, by128), load_block(data + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), reversed(r));
    return at;
}

#else

bool crc16_fold_available() { return false; }

std::size_t crc16_fold(std::uint16_t, const std::uint8_t*, std::size_t, std::uint8_t*) { return 0; }

#endif

}  // namespace tonvale
