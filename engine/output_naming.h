#pragma once
// Output file naming. Paths are UTF-8 with "/" as the separator.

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

// folder + "/" + title + extension, or, while a file, folder or link of that
// name exists, the same name with "(n)" put in front of the extension, for
// n = 0, 1, 2 ...: the first name that does not exist.
std::string unique_output_path(std::string_view folder, std::string_view title,
                               std::string_view extension);

}  // namespace tonvale
