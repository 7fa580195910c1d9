/*
 * Turns the bytes of a cue sheet into a list of tracks, and that list into the parts an input is
 * split into. read_cue_sheet() loads the file for parse_cue_sheet(), which converts the text to
 * UTF-8, has libcue parse it and adds values from its own pass over the REM lines. cue_parts()
 * needs only the finished sheet and the input's length. Failures travel as English text in the
 * result's `error`, which has to be looked at before the other fields.
 */
#include "engine/split/cue_sheet.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

extern "C" {
#include <libcue.h>
}
#include <uchardet/uchardet.h>

namespace tonvale {
namespace {

constexpr double kFramesPerSecond = 75.0;

struct CdDeleter {
    void operator()(Cd* cd) const { cd_delete(cd); }
};
using CdPtr = std::unique_ptr<Cd, CdDeleter>;

// uchardet_t is itself a pointer, so the unique_ptr below is declared over the type it points to.
struct UchardetDeleter {
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};
using UchardetPtr = std::unique_ptr<std::remove_pointer_t<uchardet_t>, UchardetDeleter>;

// The guesses of uchardet that are taken: legacy encodings of scripts other
// than the Latin one, which it tells apart well even on the few words of a
// sheet. Its guesses among the Latin encodings (ISO-8859-2 for "Café", say)
// are not: such a sheet is read as Windows-1252.
constexpr const char* kGuessesTaken[] = {
    // Cyrillic
    "WINDOWS-1251", "KOI8-R", "IBM866", "ISO-8859-5", "MAC-CYRILLIC", "IBM855",
    // Greek, Hebrew, Arabic, Thai
    "WINDOWS-1253", "ISO-8859-7", "WINDOWS-1255", "ISO-8859-8", "WINDOWS-1256", "ISO-8859-6",
    "TIS-620", "ISO-8859-11",
    // Japanese, Chinese, Korean
    "SHIFT_JIS", "EUC-JP", "ISO-2022-JP", "GB18030", "HZ-GB-2312", "ISO-2022-CN", "BIG5", "EUC-TW",
    "EUC-KR", "ISO-2022-KR"};

// The descriptor is held through a heap copy, so both the descriptor and the copy are released
// here.
struct IconvCloser {
    void operator()(iconv_t* cd) const {
        iconv_close(*cd);
        delete cd;
    }
};

// Strict on purpose: a pass settles the encoding as UTF-8, and neither the caller's encoding nor a
// guess is tried after it. Empty and plain ASCII text pass.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the character is at i + more and has to lie inside the text; a
        // character cut off at the end fails here.
        if (i + more >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each further byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9, "é".
            cp = (cp << 6) | (d & 0x3F);
        }
        // Cases the lead byte does not rule out: E0 80 80 is an overlong form, ED A0 80 gives the
        // surrogate 0xD800, and F4 90 80 80 gives 0x110000, past the last code point. Overlong
        // two-byte forms are already gone, as C0 and C1 are not taken as lead bytes.
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

bool convert(std::string_view in, const char* from, std::string& out) {
    const iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::unique_ptr<iconv_t, IconvCloser> owner(new iconv_t(cd));
    // A UTF-8 character takes at most four bytes, so this holds the result as long as no input
    // byte makes more than one character. If it were too small, iconv() would fail rather than
    // write past the end.
    out.assign(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    // The whole input goes through in one call. A sequence that is invalid in `from`, or cut off,
    // gives -1, which is how a wrong encoding shows. `out` then holds leftovers and must not be
    // used.
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) return false;
    out.resize(out.size() - dst_left);
    return true;
}

// A field that is missing becomes an empty string, which either() and part_tags() treat as "not
// given".
std::string text_of(const Cdtext* cdtext, Pti what) {
    if (!cdtext) return {};
    const char* s = cdtext_get(what, cdtext);
    return s ? s : "";
}

// `line` without the blanks around it.
std::string_view trim(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// Takes the first word off `line` (blank separated) and returns it.
std::string_view take_word(std::string_view& line) {
    // `line` is trimmed before and after, so an empty `line` on return means nothing followed the
    // word: "TRACK 01 AUDIO" leaves "01 AUDIO", "TRACK" leaves nothing.
    line = trim(line);
    std::size_t end = line.find_first_of(" \t");
    if (end == std::string_view::npos) end = line.size();
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    line = trim(line);
    return word;
}

// Clearing bit 0x20 makes "a" (0x61) equal to "A" (0x41) whatever the locale. It also pairs some
// characters that are not letters, such as "[" and "{", so it is meant for keywords and encoding
// names, not for free text.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] & ~0x20) != (b[i] & ~0x20)) return false;
    return true;
}

// The REM lines' values libcue does not give (whole), by key, for the album
// (the lines before the first TRACK) and for each track, counted by its TRACK
// line. A value is what stands between quotes, or the rest of the line.
struct RemValues {
    struct Values {
        std::string genre, comment, disc_number, total_discs;
        // The pointer leads into this object, so it must be used before `tracks` grows and moves
        // its elements. Other keys, DATE among them, give nullptr.
        std::string* of(std::string_view key) {
            if (same_word(key, "GENRE")) return &genre;
            if (same_word(key, "COMMENT")) return &comment;
            if (same_word(key, "DISCNUMBER")) return &disc_number;
            if (same_word(key, "TOTALDISCS")) return &total_discs;
            return nullptr;
        }
    };
    Values album;
    std::vector<Values> tracks;  // in the order of the TRACK lines
    // Goes up together with `tracks`; parse_cue_sheet() checks it against libcue's count before it
    // indexes `tracks`.
    int track_lines = 0;
};

RemValues read_rem_lines(std::string_view text) {
    RemValues rem;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Past a last line without a line end this is size() + 1, which ends the loop too.
        at = end + 1;
        const std::string_view word = take_word(line);
        if (same_word(word, "TRACK") && !line.empty()) {
            ++rem.track_lines;
            rem.tracks.emplace_back();
            continue;
        }
        if (!same_word(word, "REM")) continue;
        // Until the first TRACK line a value belongs to the album, afterwards to the latest track.
        // The reference is taken anew for each line because emplace_back() may move the elements.
        RemValues::Values& scope = rem.tracks.empty() ? rem.album : rem.tracks.back();
        std::string* value = scope.of(take_word(line));
        if (!value) continue;
        if (line.size() >= 2 && line.front() == '"') {
            const std::size_t close = line.find('"', 1);
            // `"Hard Rock" x` gives `Hard Rock`; without a closing quote, all that follows the
            // opening one is taken.
            line = line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1);
        }
        // A later line with the same key in the same scope replaces the earlier value.
        value->assign(line);
    }
    return rem;
}

const char* rem_of(Rem* rem, unsigned what) {
    if (!rem) return "";
    const char* s = rem_get(what, rem);
    return s ? s : "";
}

// Returns a reference to one of its arguments, so a temporary passed in lives only to the end of
// the caller's full expression. The callers that pass one copy the result at once.
const std::string& either(const std::string& own, const std::string& album) {
    return own.empty() ? album : own;
}

// The album's tags every part of the sheet carries, then the track's own
// (none for the part before the first track).
std::vector<std::pair<std::string, std::string>> part_tags(const CueSheet& sheet,
                                                           const CueTrack* track) {
    // Stands in for the track when there is none: its empty fields make date, genre and comment
    // fall back to the album's.
    const CueTrack none;
    const CueTrack& t = track ? *track : none;
    std::string disc = sheet.disc_number;
    // Disc "1" of "2" becomes "1/2"; a total without a disc number gives no tag.
    if (!disc.empty() && !sheet.total_discs.empty()) disc += "/" + sheet.total_discs;
    // The pairs hold references, so `disc`, `sheet` and `t` must outlive the loop below. The
    // album's songwriter is passed on only to real tracks, and an ISRC has no album value to fall
    // back on.
    const std::pair<const char*, const std::string&> fields[] = {
        {"album", sheet.title},
        {"album_artist", sheet.performer},
        {"date", either(t.date, sheet.date)},
        {"genre", either(t.genre, sheet.genre)},
        {"disc", disc},
        {"comment", either(t.comment, sheet.comment)},
        {"composer", either(t.songwriter, track ? sheet.songwriter : none.songwriter)},
        {"isrc", t.isrc},
    };
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& [key, value] : fields)
        if (!value.empty()) tags.emplace_back(key, value);
    return tags;
}

std::string track_name(const CueTrack& t) {
    return "track " + std::to_string(t.number) + (t.title.empty() ? "" : " (" + t.title + ")");
}

}  // namespace

namespace {

// uchardet's guess for `bytes` when it is one of kGuessesTaken, else nullptr.
const char* guessed_cue_encoding(std::string_view bytes) {
    const UchardetPtr detector(uchardet_new());
    if (!detector) return nullptr;
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return nullptr;
    // The detector settles on its answer only when told that the data has ended, so this comes
    // before asking for the charset.
    uchardet_data_end(detector.get());
    const char* guess = uchardet_get_charset(detector.get());
    if (!guess) return nullptr;
    // The table's own string is returned, because `guess` belongs to the detector and goes away
    // with it.
    for (const char* name : kGuessesTaken)
        if (same_word(guess, name)) return name;
    return nullptr;
}

}  // namespace

// The order decides: a UTF-16 byte order mark first, then valid UTF-8, and only then
// `legacy_encoding` or, when that is empty, a guess and the fallback. A sheet that is valid UTF-8
// is therefore read as such even if the caller names another encoding.
bool cue_text_to_utf8(std::string_view bytes, const std::string& legacy_encoding, std::string& utf8,
                      std::string& encoding, std::string& error) {
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                              (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        encoding = "UTF-16";
        // The mark is left in the input, since iconv() tells the byte order of "UTF-16" from it.
        if (!convert(bytes, "UTF-16", utf8)) {
            error = "the sheet starts like UTF-16 text but is not";
            return false;
        }
        // An iconv() that keeps the mark would leave it in front of the first keyword.
        if (utf8.size() >= 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
        return true;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (valid_utf8(bytes)) {
        encoding = "UTF-8";
        utf8.assign(bytes);
        return true;
    }
    if (legacy_encoding.empty()) {
        // A guess that does not convert is no error; the fallback gets its turn, and convert()
        // starts `utf8` afresh.
        if (const char* guess = guessed_cue_encoding(bytes); guess && convert(bytes, guess, utf8)) {
            encoding = guess;
            return true;
        }
        encoding = kFallbackCueEncoding;
    } else {
        // An encoding the caller chose is not replaced by another: if it does not fit, the sheet
        // is refused.
        encoding = legacy_encoding;
    }
    if (!convert(bytes, encoding.c_str(), utf8)) {
        error = "the sheet is neither UTF-8 nor " + encoding + " text";
        return false;
    }
    return true;
}

// The sheet is filled step by step, so after a late error it may already hold album values and the
// tracks before the faulty one.
CueSheet parse_cue_sheet(std::string_view bytes, const std::string& legacy_encoding) {
    CueSheet sheet;
    if (bytes.size() > kMaxCueSheetBytes) {
        sheet.error = "the file is too large for a cue sheet";
        return sheet;
    }
    std::string text;
    if (!cue_text_to_utf8(bytes, legacy_encoding, text, sheet.encoding, sheet.error)) return sheet;
    // libcue gets a C string and would stop at the NUL, losing the rest without a word.
    if (text.find('\0') != std::string::npos) {
        sheet.error = "the sheet holds a NUL byte, so it is no text";
        return sheet;
    }
    if (text.empty() || text.back() != '\n') text += '\n';  // the parser wants a last line end
    // The tracks and strings fetched below belong to this Cd, so what is kept is copied into the
    // sheet.
    const CdPtr cd(cue_parse_string(text.c_str()));
    if (!cd) {
        sheet.error = "libcue cannot read it as a cue sheet";
        return sheet;
    }
    const RemValues rem = read_rem_lines(text);
    const Cdtext* album = cd_get_cdtext(cd.get());
    sheet.title = text_of(album, PTI_TITLE);
    sheet.performer = text_of(album, PTI_PERFORMER);
    sheet.songwriter = text_of(album, PTI_SONGWRITER);
    sheet.date = rem_of(cd_get_rem(cd.get()), REM_DATE);
    // libcue keeps only the first word of an unquoted REM GENRE.
    sheet.genre = either(rem.album.genre, text_of(album, PTI_GENRE));
    sheet.comment = rem.album.comment;
    sheet.disc_number = rem.album.disc_number;
    sheet.total_discs = rem.album.total_discs;
    const int count = cd_get_ntrack(cd.get());
    // libcue holds at most 99 tracks (a CD's); past them it says "too many
    // tracks" on stderr and writes the next ones over the last, so a sheet
    // it did not take whole is refused rather than split wrongly.
    if (const int listed = rem.track_lines; listed != count) {
        sheet.error = "the sheet lists " + std::to_string(listed) + " tracks, and libcue took " +
                      std::to_string(count) +
                      (listed > 99 ? " (a cue sheet holds at most 99 tracks)" : "");
        return sheet;
    }
    for (int i = 1; i <= count; ++i) {
        const Track* track = cd_get_track(cd.get(), i);
        if (!track) continue;
        CueTrack t;
        // The place in the sheet counted from 1, whatever number the TRACK line itself carries.
        t.number = i;
        const char* file = track_get_filename(track);
        t.file = file ? file : "";
        t.title = text_of(track_get_cdtext(track), PTI_TITLE);
        const Cdtext* own = track_get_cdtext(track);
        t.performer = text_of(own, PTI_PERFORMER);
        t.songwriter = text_of(own, PTI_SONGWRITER);
        const char* isrc = track_get_isrc(track);
        t.isrc = isrc ? isrc : "";
        // The track's ISRC line comes first; the CD-Text code is used only without one.
        if (t.isrc.empty()) t.isrc = text_of(own, PTI_UPC_ISRC);
        t.date = rem_of(track_get_rem(track), REM_DATE);
        // libcue counts tracks from 1, the vector from 0. The comparison of counts above ensures
        // that the element exists.
        const RemValues::Values& lines = rem.tracks[static_cast<std::size_t>(i - 1)];
        t.genre = either(lines.genre, text_of(own, PTI_GENRE));
        t.comment = lines.comment;
        // INDEX 01 is where the track proper begins. A negative value means the sheet gives none,
        // and without it there is no place to cut.
        const long start = track_get_index(track, 1);
        if (start < 0) {
            sheet.error = track_name(t) + " has no INDEX 01";
            return sheet;
        }
        t.start_s = static_cast<double>(start) / kFramesPerSecond;
        const long gap = track_get_index(track, 0);
        if (gap >= 0) t.pregap_s = static_cast<double>(gap) / kFramesPerSecond;
        // Each file name is listed once, in order of first use, so files.size() tells how many
        // different audio files the sheet names.
        bool known = false;
        for (const auto& f : sheet.files) known = known || f == t.file;
        if (!known) sheet.files.push_back(t.file);
        sheet.tracks.push_back(std::move(t));
    }
    if (sheet.tracks.empty()) sheet.error = "the sheet lists no track";
    return sheet;
}

CueSheet read_cue_sheet(const std::string& path, const std::string& legacy_encoding) {
    CueSheet sheet;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; this way it opens and the
    // regular file check below refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        sheet.error = std::string("cannot open it: ") + std::strerror(errno);
        return sheet;
    }
    struct stat st {};
    std::string bytes;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        sheet.error = "it is not a regular file";
    } else if (static_cast<std::size_t>(st.st_size) > kMaxCueSheetBytes) {
        sheet.error = "the file is too large for a cue sheet";
    } else {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // A file that has shrunk since fstat() ends the loop early, and `bytes` is then cut to
            // what was read.
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    if (!sheet.error.empty()) return sheet;
    return parse_cue_sheet(bytes, legacy_encoding);
}

// Each part runs up to the next track's INDEX 01, the last one to the end of the input. Tracks at
// 2 s and 50 s in a 100 s input give 0-50 and 50-100, or with CuePregap::Separate 0-2, 2-50 and
// 50-100.
PartList cue_parts(const CueSheet& sheet, double length_s, const std::string& file,
                   CuePregap pregap) {
    PartList list;
    if (!sheet.ok()) {
        list.error = sheet.error;
        return list;
    }
    if (file.empty() && sheet.files.size() > 1) {
        list.error = "the sheet names " + std::to_string(sheet.files.size()) +
                     " audio files; choose the one this input stands for";
        return list;
    }
    // Written as a negation so that NaN is refused as well.
    if (!(length_s > 0)) {
        list.error = "the input's length is unknown";
        return list;
    }
    // front() needs a sheet that names a file. parse_cue_sheet() adds one with its first track and
    // reports a sheet without tracks as an error.
    const std::string& wanted = file.empty() ? sheet.files.front() : file;
    double previous_start = -1.0;  // the INDEX 01 of the track before
    for (const CueTrack& t : sheet.tracks) {
        // Times start again in each audio file, so tracks of other files take no part in the order
        // check either.
        if (t.file != wanted) continue;
        // Such a part would be empty or end before it starts. The parts are cleared so that an
        // error does not come with half a list.
        if (t.start_s >= length_s) {
            list.parts.clear();
            list.error = track_name(t) + " starts at " + seconds_text(t.start_s) +
                         ", at or past the end of the input (" + seconds_text(length_s) + ")";
            return list;
        }
        // Starts must rise strictly, since this one becomes the end of the part before it.
        if (previous_start >= 0 && t.start_s <= previous_start) {
            list.parts.clear();
            list.error = track_name(t) + " starts at " + seconds_text(t.start_s) +
                         ", not after the track before it";
            return list;
        }
        previous_start = t.start_s;
        if (!list.parts.empty()) list.parts.back().end_s = t.start_s;
        // What comes before the first track's INDEX 01 (its pregap, or a
        // hidden track) belongs to the first part, or is a part of its own.
        double start = t.start_s;
        // Holds only for the first track of the wanted file, and not when that track starts at 0.
        if (list.parts.empty() && start > 0) {
            if (pregap == CuePregap::Separate) {
                SplitPart before;
                before.start_s = 0.0;
                before.end_s = start;
                // Track numbers start at 1, so 0 marks the part before the first track.
                before.track = 0;
                before.performer = sheet.performer;
                before.tags = part_tags(sheet, nullptr);
                list.parts.push_back(std::move(before));
            } else {
                start = 0.0;
            }
        }
        SplitPart part;
        part.start_s = start;
        // Holds until a further track of this file is found and sets the end to its own start.
        part.end_s = length_s;
        part.title = t.title;
        part.track = t.number;
        part.performer = t.performer.empty() ? sheet.performer : t.performer;
        part.tags = part_tags(sheet, &t);
        list.parts.push_back(std::move(part));
    }
    if (list.parts.empty()) list.error = "the sheet lists no track for \"" + wanted + "\"";
    // Counted after the loop, so a separate part before the first track counts towards the limit
    // too.
    if (list.parts.size() > static_cast<std::size_t>(kMaxSplitParts)) {
        list.parts.clear();
        list.error = "more than " + std::to_string(kMaxSplitParts) + " tracks";
    }
    return list;
}

}  // namespace tonvale
