#include "engine/bitstream/end_tags.h"

#include <cstring>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "engine/output/file_ops.h"

namespace tonvale {
namespace {

constexpr std::int64_t kId3v1Bytes = 128;
constexpr std::int64_t kApeFooterBytes = 32;
constexpr std::uint32_t kApeHasHeader = 1u << 31;

bool read_exactly(int fd, std::uint8_t* data, std::int64_t size, std::int64_t offset) {
    return read_at(fd, data, static_cast<std::size_t>(size), offset) == size;
}

}  // namespace

std::int64_t end_tags_at(int fd, std::int64_t size) {
    std::int64_t at = size;
    std::uint8_t buf[kId3v1Bytes];
    if (at >= kId3v1Bytes && read_exactly(fd, buf, kId3v1Bytes, at - kId3v1Bytes) &&
        std::memcmp(buf, "TAG", 3) == 0)
        at -= kId3v1Bytes;
    // An APEv2 tag is found by its footer; its size counts the items and the
    // footer, not the header before them.
    if (at >= kApeFooterBytes && read_exactly(fd, buf, kApeFooterBytes, at - kApeFooterBytes) &&
        std::memcmp(buf, "APETAGEX", 8) == 0) {
        const std::int64_t tag = AV_RL32(buf + 12);
        const std::int64_t header = (AV_RL32(buf + 20) & kApeHasHeader) ? kApeFooterBytes : 0;
        if (tag >= kApeFooterBytes && tag + header <= at) at -= tag + header;
    }
    return at;
}

}  // namespace tonvale
