#pragma once
// The tags some audio files carry after their last frame: an APEv2 tag, an
// ID3v1 tag, or the APEv2 tag before the ID3v1 one. The frame copies of a
// join stop where they begin.

#include <cstdint>

namespace tonvale {

// Where the tags at the end of the open file `fd`, `size` bytes long, begin:
// `size` when it ends with none. A read error counts as no tags.
std::int64_t end_tags_at(int fd, std::int64_t size);

}  // namespace tonvale
