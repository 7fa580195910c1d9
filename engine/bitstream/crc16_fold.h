#pragma once
// The FLAC frame checksum (CRC-16, polynomial x^16+x^15+x^2+1, not
// reflected) over long runs of bytes with the processor's carry-less
// multiply: sixteen bytes per step instead of one table lookup per byte.
// A FLAC join checks and copies every frame of its rows, so this is most of
// its processor time.

#include <cstddef>
#include <cstdint>

namespace tonvale {

// Whether this processor has the carry-less multiply the folding needs.
bool crc16_fold_available();

// Folds the longest run of whole 16-byte blocks at the start of `data`
// (at least 64 bytes; nothing when `size` is shorter or the processor lacks
// the instructions) into 16 bytes, `rest`, whose CRC-16 from 0 equals the
// CRC-16 from `crc` of the folded run. Returns how many bytes were folded.
std::size_t crc16_fold(std::uint16_t crc, const std::uint8_t* data, std::size_t size,
                       std::uint8_t rest[16]);

}  // namespace tonvale
