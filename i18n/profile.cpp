#include "i18n/profile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tonvale {
namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool is_quote_pair(std::string_view v) {
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

// The value part of an entry line as a reader gets it.
std::string value_of(std::string_view text) {
    std::string_view v = trim(text);
    if (const auto nul = v.find('\0'); nul != std::string_view::npos) v = trim(v.substr(0, nul));
    if (is_quote_pair(v)) v = v.substr(1, v.size() - 2);
    return std::string(cut_utf8(v, kMaxProfileValueChars));
}

struct Line {
    enum class Kind { other, section, entry };
    std::string_view raw;  // bytes in the file's encoding, without the line break
    std::string_view eol;  // the line break as it is in the file; empty on the last line
    Kind kind = Kind::other;
    std::string name;   // section name or key, trimmed (UTF-8)
    std::string value;  // entries only, as a reader gets it
};

struct Document {
    std::string bytes;
    TextEncoding encoding = TextEncoding::utf8;
    std::size_t bom_length = 0;
    std::vector<Line> lines;  // views into `bytes`
};

void classify(Line& line, std::string_view utf8_text) {
    const std::string_view t = trim(utf8_text);
    if (t.starts_with('[')) {
        line.kind = Line::Kind::section;
        const auto close = t.find(']');
        line.name =
            std::string(trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
    } else if (t.starts_with(';')) {
        line.kind = Line::Kind::other;
    } else if (const auto eq = t.find('='); eq != std::string_view::npos) {
        line.kind = Line::Kind::entry;
        line.name = std::string(trim(t.substr(0, eq)));
        line.value = value_of(t.substr(eq + 1));
    }
}

void split_lines(Document& doc) {
    std::string_view body = std::string_view(doc.bytes).substr(doc.bom_length);
    const bool wide = doc.encoding == TextEncoding::utf16le_bom;
    // A stray last byte of a UTF-16 file is half a code unit: it reads as
    // nothing, and keeping it would put everything written after it out of step.
    if (wide && body.size() % 2 != 0) body.remove_suffix(1);
    const std::size_t unit = wide ? 2 : 1;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = start;
        bool found = false;
        for (; end + unit <= body.size(); end += unit) {
            if (body[end] == '\n' && (!wide || body[end + 1] == '\0')) {
                found = true;
                break;
            }
        }
        if (!found) end = body.size();
        Line line;
        std::size_t text_end = end;
        if (found && text_end >= start + unit && body[text_end - unit] == '\r' &&
            (!wide || body[text_end - 1] == '\0')) {
            text_end -= unit;
        }
        line.raw = body.substr(start, text_end - start);
        line.eol = found ? body.substr(text_end, end + unit - text_end) : std::string_view();
        const std::string text = wide ? utf16le_to_utf8(line.raw) : sanitize_utf8(line.raw);
        classify(line, text);
        doc.lines.push_back(std::move(line));
        start = found ? end + unit : body.size();
    }
}

enum class ReadResult { ok, missing, failed };

ReadResult read_document(const std::string& path, Document& doc) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? ReadResult::missing : ReadResult::failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kMaxProfileFileBytes) {
        ::close(fd);
        return ReadResult::failed;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxProfileFileBytes) {
            ::close(fd);
            return ReadResult::failed;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    doc.bytes = std::move(bytes);
    doc.encoding = detect_encoding(doc.bytes, &doc.bom_length);
    split_lines(doc);
    return ReadResult::ok;
}

std::string encode(TextEncoding encoding, std::string_view utf8) {
    return encoding == TextEncoding::utf16le_bom ? utf8_to_utf16le(utf8) : std::string(utf8);
}

bool has_forbidden_char(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The index range [first, end) of the first section called `section`, the
// header at `first`; nullopt when there is none.
std::optional<std::pair<std::size_t, std::size_t>> find_section(const Document& doc,
                                                                std::string_view section) {
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].kind != Line::Kind::section || !same_name(doc.lines[i].name, section)) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < doc.lines.size() && doc.lines[end].kind != Line::Kind::section) ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Creates a new file beside `target` (named after it, hidden) for writing;
// -1 when the folder takes no new file. A new file gets 0666 less the umask.
int create_temp_beside(const std::string& target, std::string* temp) {
    const std::string folder = directory_of(target);
    const auto slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = folder + "/." + name + "." + std::to_string(getpid()) + "." +
                std::to_string(counter.fetch_add(1)) + ".tmp";
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes `bytes` to a new file beside `target` and renames it over `target`.
// `mode`: the permission bits to give it, or nullopt for those of a new file.
bool replace_file(const std::string& target, std::string_view bytes, std::optional<mode_t> mode) {
    std::string temp;
    const int fd = create_temp_beside(target, &temp);
    if (fd < 0) return false;
    const bool written =
        write_all(fd, bytes) && (!mode || fchmod(fd, *mode) == 0) && fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    const int dir = ::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string stored_value(std::string_view value) {
    const bool needs_quotes = trim(value).size() != value.size() || is_quote_pair(value);
    return needs_quotes ? "\"" + std::string(value) + "\"" : std::string(value);
}

}  // namespace

Profile Profile::read(const std::string& path) {
    Profile profile;
    Document doc;
    if (read_document(path, doc) != ReadResult::ok) return profile;
    profile.loaded_ = true;
    profile.encoding_ = doc.encoding;
    std::vector<std::string> seen_sections;
    bool in_first_of_name = false;
    std::string prefix;
    for (const Line& line : doc.lines) {
        if (line.kind == Line::Kind::section) {
            prefix = fold(line.name) + '\n';
            in_first_of_name = true;
            for (const std::string& seen : seen_sections) {
                if (seen == prefix) in_first_of_name = false;
            }
            if (in_first_of_name) seen_sections.push_back(prefix);
        } else if (line.kind == Line::Kind::entry && in_first_of_name) {
            profile.values_.try_emplace(prefix + fold(line.name), line.value);
        }
    }
    return profile;
}

const std::string* Profile::find(std::string_view section, std::string_view key) const {
    const auto it = values_.find(fold(trim(section)) + '\n' + fold(trim(key)));
    return it == values_.end() ? nullptr : &it->second;
}

std::string Profile::get(std::string_view section, std::string_view key,
                         std::string_view default_value) const {
    if (const std::string* value = find(section, key)) return *value;
    return std::string(cut_utf8(default_value, kMaxProfileValueChars));
}

std::string read_profile_string(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view default_value) {
    return Profile::read(path).get(section, key, default_value);
}

namespace {

// A section, key and value a line of the file can hold and read back as
// they are.
bool storable(std::string_view section, std::string_view key, std::string_view value) {
    return !section.empty() && !key.empty() && !has_forbidden_char(section) &&
           !has_forbidden_char(key) && !has_forbidden_char(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !key.starts_with('[') && !key.starts_with(';') && is_valid_utf8(section) &&
           is_valid_utf8(key) && is_valid_utf8(value);
}

// The file to write: `path`, or the file a symbolic link there names.
std::optional<std::string> write_target(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

// The line end new lines take: the file's first line's, else "\n"; in the
// file's encoding.
std::string document_eol(const Document& doc) {
    std::string eol_utf8 = "\n";
    for (const Line& line : doc.lines) {
        if (!line.eol.empty()) {
            if (line.eol.find('\r') != std::string_view::npos) eol_utf8 = "\r\n";
            break;
        }
    }
    return encode(doc.encoding, eol_utf8);
}

// Where the key's line goes: replacing line `at` (the key as the file spells
// it), or inserted before it; at the end, under a new section when the file
// has none of that name.
struct EntryPlace {
    std::size_t at = 0;
    bool replace = false;
    bool new_section = false;
    std::string key_text;
};

EntryPlace entry_place(const Document& doc, std::string_view section, std::string_view key) {
    EntryPlace place{doc.lines.size(), false, false, std::string(key)};
    const auto range = find_section(doc, section);
    if (!range) {
        place.new_section = true;
        return place;
    }
    place.at = range->first + 1;
    for (std::size_t i = range->first + 1; i < range->second; ++i) {
        if (doc.lines[i].kind != Line::Kind::entry) continue;
        if (same_name(doc.lines[i].name, key)) {
            place.at = i;
            place.replace = true;
            place.key_text = doc.lines[i].name;
            break;
        }
        place.at = i + 1;
    }
    return place;
}

// The file's bytes with `entry` (encoded, without its line end) in place.
std::string with_entry(const Document& doc, const EntryPlace& place, const std::string& entry,
                       const std::string& eol, std::string_view section) {
    std::string out(byte_order_mark(doc.encoding));
    out.reserve(doc.bytes.size() + entry.size() + section.size() + 16);
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (i == place.at && place.replace) {
            out += entry;
            out += line.eol;  // the replaced line keeps its own line end (or none)
            continue;
        }
        if (i == place.at) out += entry + eol;
        out += line.raw;
        // When something is appended after the old last line, it needs a line end.
        out +=
            (line.eol.empty() && place.at == doc.lines.size()) ? std::string_view(eol) : line.eol;
    }
    if (place.at == doc.lines.size()) {
        if (place.new_section) {
            if (!doc.lines.empty() && !doc.lines.back().raw.empty()) out += eol;
            out += encode(doc.encoding, "[" + std::string(section) + "]") + eol;
        }
        out += entry + eol;
    }
    return out;
}

}  // namespace

bool write_profile_string(const std::string& path, std::string_view section_in,
                          std::string_view key_in, std::string_view value) {
    const std::string_view section = trim(section_in);
    const std::string_view key = trim(key_in);
    if (!storable(section, key, value)) return false;
    const auto target = write_target(path);
    if (!target) return false;

    Document doc;
    const ReadResult read = read_document(*target, doc);
    if (read == ReadResult::failed) return false;
    std::optional<mode_t> mode;
    if (read == ReadResult::ok) {
        // A file its owner made read-only stays as it is, although its
        // folder would let a new file take its place.
        struct stat st;
        if (access(target->c_str(), W_OK) != 0 || stat(target->c_str(), &st) != 0) return false;
        mode = st.st_mode & 07777;
    }

    const EntryPlace place = entry_place(doc, section, key);
    const std::string entry = encode(doc.encoding, place.key_text + "=" + stored_value(value));
    const std::string out = with_entry(doc, place, entry, document_eol(doc), section);
    if (read == ReadResult::ok && out == doc.bytes) return true;
    return replace_file(*target, out, mode);
}

}  // namespace tonvale
