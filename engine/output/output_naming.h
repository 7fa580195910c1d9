#pragma once
// Output file naming. Paths are UTF-8 with "/" as the separator.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tonvale {

// The file name part of a path: the text after its last "/".
std::string_view path_file_name(std::string_view path);

// The title of a path: its file name cut before the name's last ".".
// Empty optional when the file name has no "." (no title can be made).
std::optional<std::string> path_title(std::string_view path);

// The extension of a path: from the file name's last "." to its end, the "."
// included; empty when the file name has none.
std::string path_extension(std::string_view path);

// The extension without its ".", as probe and muxer lookups want it.
std::string path_extension_text(std::string_view path);

// The longest file name, in bytes, the file system of `folder` takes (255
// when it cannot be asked).
std::size_t max_file_name_bytes(std::string_view folder);

// title + extension with "(n)" put in front of the name's last "." (at the
// end when it has none; no "(n)" when n < 0). When the name would be longer
// than `max_bytes`, the part in front of the "(n)" is shortened, on a UTF-8
// character boundary, so the extension and the "(n)" stay whole.
std::string numbered_file_name(std::string_view title, std::string_view extension, long n,
                               std::size_t max_bytes);

// folder + "/" + title + extension, or, while a file, folder or link of that
// name exists, the same name with "(n)" put in front of the extension, for
// n = 0, 1, 2 ...: the first name that does not exist. Names too long for the
// folder's file system are shortened as numbered_file_name() does. Only a
// plan: another program may take the name before the output gets it, so the
// worker takes it exclusively and moves on to the next free name then.
std::string unique_output_path(std::string_view folder, std::string_view title,
                               std::string_view extension);

// The name after `path` in the same "(n)" order: "a.mp3" -> "a(0).mp3",
// "a(4).mp3" -> "a(5).mp3", shortened as numbered_file_name() does.
std::string next_numbered_path(std::string_view path);

}  // namespace tonvale
