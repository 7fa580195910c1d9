/*
 * Cuts paths at their last "/" and last "." and works out names for output files.
 * unique_output_path() and next_numbered_path() both build names through numbered_file_name(),
 * which shortens the stem to the limit that max_file_name_bytes() reports for the folder. The
 * first tests each candidate against the disk, the second only counts on from the name it is
 * given. No state is kept between calls.
 */
#include "engine/output/output_naming.h"

#include <cctype>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvale {
namespace {

// Any lstat() failure reads as free, not only a missing name, so a folder that is not there ends
// the search at once.
bool name_taken(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;  // a dangling link counts: never write through it
}

constexpr std::size_t kDefaultNameMax = 255;

// The longest prefix of `text` of at most `bytes` bytes that ends on a UTF-8
// character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so it moves back: "aé" (3 bytes) cut to 2 gives "a".
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string folder_with_slash(std::string_view folder) {
    std::string base(folder);
    if (base.empty() || base.back() != '/') base += '/';
    return base;
}

}  // namespace

std::size_t max_file_name_bytes(std::string_view folder) {
    const std::string dir = folder.empty() ? std::string(".") : std::string(folder);
    // pathconf() gives -1 on failure and also when there is no fixed limit; the default serves
    // both.
    const long max = pathconf(dir.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : kDefaultNameMax;
}

std::string numbered_file_name(std::string_view title, std::string_view extension, long n,
                               std::size_t max_bytes) {
    // The "." is looked for in the joined name, so title "a.b" with an empty extension and n = 0
    // gives "a(0).b".
    const std::string name = std::string(title) + std::string(extension);
    const auto dot = name.rfind('.');
    const std::string_view whole(name);
    const std::string_view stem = dot == std::string::npos ? whole : whole.substr(0, dot);
    const std::string_view tail = dot == std::string::npos ? std::string_view() : whole.substr(dot);
    const std::string number = n < 0 ? std::string() : "(" + std::to_string(n) + ")";
    const std::size_t kept = number.size() + tail.size();
    // Keeps the unsigned subtraction from wrapping. With 255 bytes, "(12)" and ".mp3" leave 247
    // for the stem; when they alone exceed the limit the stem is dropped and the name is still too
    // long.
    const std::size_t room = max_bytes > kept ? max_bytes - kept : 0;
    return std::string(utf8_prefix(stem, room)) + number + std::string(tail);
}

std::string_view path_file_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> path_title(std::string_view path) {
    const std::string_view name = path_file_name(path);
    const auto dot = name.rfind('.');
    // ".mp3" does have a ".", so it gives an empty title, not an empty optional.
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
    const std::string base = folder_with_slash(folder);
    const std::size_t max = max_file_name_bytes(folder);
    // -1 stands for the plain name, so that is tried before "(0)".
    for (long n = -1;; ++n) {
        std::string candidate = base + numbered_file_name(title, extension, n, max);
        if (!name_taken(candidate)) return candidate;
    }
}

// The disk is not asked whether the result is free, so a caller may have to call again with it.
std::string next_numbered_path(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    const std::string_view name = path_file_name(path);
    const auto dot = name.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view tail =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    long n = 0;
    // A name that already carries "(n)" goes on from n + 1.
    if (stem.size() >= 3 && stem.back() == ')') {
        const auto open = stem.rfind('(');
        // For "a(4)", open is 1 and the size 4, so one character from position 2 is taken: "4".
        const std::string_view digits = open == std::string_view::npos
                                            ? std::string_view()
                                            : stem.substr(open + 1, stem.size() - open - 2);
        // At most nine digits keep the value and the + 1 within a 32-bit long. A longer run counts
        // as part of the title and gets a "(0)" behind it.
        bool all_digits = !digits.empty() && digits.size() < 10;
        for (const char c : digits)
            all_digits = all_digits && std::isdigit(static_cast<unsigned char>(c));
        if (all_digits) {
            n = std::stol(std::string(digits)) + 1;
            stem = stem.substr(0, open);
        }
    }
    const std::string dir = folder.empty() ? std::string(".") : std::string(folder);
    return std::string(folder) + numbered_file_name(stem, tail, n, max_file_name_bytes(dir));
}

}  // namespace tonvale
