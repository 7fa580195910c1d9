// Cue sheets over any bytes: reading one never crashes or hangs, gives every
// text as well-formed UTF-8 (whatever encoding is named or guessed, the REM
// lines read by our own line reader included), and a sheet it accepts holds
// at most 99 tracks at times that are real and not negative. Its parts for an
// input are either refused in words or cover the input from 0 to its end,
// one after the other, each longer than nothing.

#include <cmath>
#include <string_view>

#include "engine/split/cue_sheet.h"
#include "fuzz/targets/fuzz_target.h"
#include "i18n/text_encoding.h"

namespace tonvale::fuzz {
namespace {

// The encoding the first byte names: none (guess) for most, else one of
// the legacy encodings a user may name, and one iconv does not know.
const char* encoding_for(std::uint8_t selector) {
    static const char* const kEncodings[] = {
        "",        "",       "",           "",      "WINDOWS-1251", "SHIFT_JIS",
        "GB18030", "KOI8-R", "ISO-8859-7", "UTF-8", "WINDOWS-1252", "NO-SUCH-CODE"};
    return kEncodings[selector % (sizeof kEncodings / sizeof kEncodings[0])];
}

std::string check_text(const std::string& text, const char* what) {
    if (!is_valid_utf8(text)) return std::string(what) + " is not well-formed UTF-8";
    return {};
}

std::string check_parts(const PartList& list, double length_s) {
    if (!list.ok()) return list.parts.empty() ? std::string() : "a refused list holds parts";
    if (list.parts.empty()) return "an accepted list holds no part";
    if (list.parts.front().start_s != 0.0) return "the first part does not start at 0";
    if (list.parts.back().end_s != length_s) return "the last part does not end at the end";
    for (std::size_t k = 0; k < list.parts.size(); ++k) {
        const SplitPart& p = list.parts[k];
        if (!(p.end_s > p.start_s)) return "part " + std::to_string(k + 1) + " is empty";
        if (k + 1 < list.parts.size() && p.end_s != list.parts[k + 1].start_s)
            return "parts " + std::to_string(k + 1) + " and " + std::to_string(k + 2) +
                   " do not meet";
        for (const auto& [key, value] : p.tags)
            if (std::string e = check_text(value, key.c_str()); !e.empty()) return e;
    }
    return {};
}

}  // namespace

std::string cue_sheet_target(const std::uint8_t* data, std::size_t size) {
    const std::string encoding = size > 0 ? encoding_for(data[0]) : "";
    const std::string_view bytes =
        size > 0 ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)
                 : std::string_view();
    const CueSheet sheet = parse_cue_sheet(bytes, encoding);
    if (!sheet.ok()) {
        // A refused sheet gives no parts, only its cause.
        const PartList refused = cue_parts(sheet, 60.0);
        return refused.ok() || !refused.parts.empty() ? "a refused sheet gives parts" : "";
    }
    for (const auto& [text, what] : {std::pair{&sheet.title, "the title"},
                                     {&sheet.performer, "the performer"},
                                     {&sheet.songwriter, "the songwriter"},
                                     {&sheet.date, "the date"},
                                     {&sheet.genre, "the genre"},
                                     {&sheet.comment, "the comment"},
                                     {&sheet.disc_number, "the disc number"},
                                     {&sheet.total_discs, "the disc total"}})
        if (std::string e = check_text(*text, what); !e.empty()) return e;
    for (const std::string& f : sheet.files)
        if (std::string e = check_text(f, "a file name"); !e.empty()) return e;
    if (sheet.tracks.size() > 99) return "more than 99 tracks accepted";
    double last_start = 0;
    for (const CueTrack& t : sheet.tracks) {
        for (const auto& [text, what] : {std::pair{&t.title, "a track title"},
                                         {&t.performer, "a track performer"},
                                         {&t.songwriter, "a track songwriter"},
                                         {&t.isrc, "an ISRC"},
                                         {&t.date, "a date"},
                                         {&t.genre, "a genre"},
                                         {&t.comment, "a comment"},
                                         {&t.file, "a track's file"}})
            if (std::string e = check_text(*text, what); !e.empty()) return e;
        if (!std::isfinite(t.start_s) || t.start_s < 0) return "a track starts at no real time";
        if (!(t.pregap_s == -1.0 || (std::isfinite(t.pregap_s) && t.pregap_s >= 0)))
            return "a pregap at no real time";
        last_start = std::max(last_start, t.start_s);
    }
    // An input longer than every track, and one shorter than most.
    const std::string file = sheet.files.size() > 1 ? sheet.files.front() : std::string();
    for (const double length_s : {last_start + 10.0, 1.0})
        for (const CuePregap pregap : {CuePregap::InFirstTrack, CuePregap::Separate})
            if (std::string e = check_parts(cue_parts(sheet, length_s, file, pregap), length_s);
                !e.empty())
                return e;
    return {};
}

}  // namespace tonvale::fuzz
