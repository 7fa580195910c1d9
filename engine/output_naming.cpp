/*
 * Cuts paths at their last "/" and last "." and looks for an output name that is not in use. The
 * title and extension functions go through path_file_name() first, so a "." in a folder name is
 * not mistaken for the one before the extension. The search only asks the disk and creates
 * nothing, so a name found free can be taken before the caller uses it.
 */
#include "engine/output_naming.h"

#include <sys/stat.h>

namespace tonvale {
namespace {

bool name_taken(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;  // a dangling link counts: never write through it
}

}  // namespace

std::string_view path_file_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> path_title(std::string_view path) {
    const std::string_view name = path_file_name(path);
    const auto dot = name.rfind('.');
    // Only a name with no "." at all ends here; ".mp3" gives an empty title.
    if (dot == std::string_view::npos) return std::nullopt;
    return std::string(name.substr(0, dot));
}

std::string path_extension(std::string_view path) {
    const std::string_view name = path_file_name(path);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string path_extension_text(std::string_view path) {
    const std::string ext = path_extension(path);
    return ext.empty() ? ext : ext.substr(1);
}

std::string unique_output_path(std::string_view folder, std::string_view title,
                               std::string_view extension) {
    std::string base(folder);
    if (base.empty() || base.back() != '/') base += '/';
    const std::string first = base + std::string(title) + std::string(extension);
    if (!name_taken(first)) return first;

    // "(n)" goes in front of the file name's last "."; a name without one gets it at the end.
    const std::string name = std::string(title) + std::string(extension);
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string tail = dot == std::string::npos ? std::string() : name.substr(dot);
    // With "a.mp3" and "a(0).mp3" taken, the result is "a(1).mp3".
    for (unsigned long n = 0;; ++n) {
        std::string candidate = base + stem + "(" + std::to_string(n) + ")" + tail;
        if (!name_taken(candidate)) return candidate;
    }
}

}  // namespace tonvale
