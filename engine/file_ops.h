#pragma once
// File operations on a user's files that must never lose one.

#include <string>

namespace tonvale {

// Renames `from` to `to` without ever replacing an existing `to` (renameat2
// with RENAME_NOREPLACE; where the file system lacks it, a hard link and
// the removal of `from`). Returns 0 or a positive errno value: EEXIST when
// `to` exists, ENOENT when `from` is missing. Any thread.
int rename_no_replace(const std::string& from, const std::string& to);

}  // namespace tonvale
