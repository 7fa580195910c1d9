#pragma once
// File operations on a user's files that must never lose one.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tonvale {

// Renames `from` to `to` without ever replacing an existing `to` (renameat2
// with RENAME_NOREPLACE; where the file system lacks it, a hard link and
// the removal of `from`). Returns 0 or a positive errno value: EEXIST when
// `to` exists, ENOENT when `from` is missing. Any thread.
int rename_no_replace(const std::string& from, const std::string& to);

// Reads up to `size` bytes of the open file `fd` at byte `offset` (pread,
// again after an interruption): the count read, short only at the end of the
// file, or a negative FFmpeg error code. Any thread.
std::int64_t read_at(int fd, std::uint8_t* data, std::size_t size, std::int64_t offset);

}  // namespace tonvale
