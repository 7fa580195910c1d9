#pragma once
// Cue sheets: the track list an album rip comes with. The sheet's text is
// read into UTF-8 first (UTF-8 with or without its byte order mark, UTF-16
// with one, else the legacy encoding the caller names; when it names none,
// the one libuchardet guesses if that is the legacy encoding of a script
// other than the Latin one, else Windows-1252), then parsed by libcue.
//
// A track runs from its INDEX 01 to the next track's INDEX 01, so a pregap
// (INDEX 00) stays at the end of the track before it, and the first track
// takes what comes before it (or leaves it to a part of its own): a split
// loses nothing. A sheet that libcue cannot hold whole (more than 99
// tracks) is refused. The audio file a sheet names is only a name here: the caller
// decides which loaded file it stands for; nothing it names is opened.

#include <string>
#include <string_view>
#include <vector>

#include "engine/split/split_parts.h"

namespace tonvale {

// Cue sheets are a few kilobytes; a larger file is no sheet.
inline constexpr std::size_t kMaxCueSheetBytes = 1 << 20;

// The legacy encoding of a sheet when none is named and none is guessed.
inline constexpr const char* kFallbackCueEncoding = "WINDOWS-1252";

// The sheet's texts, UTF-8; empty when the sheet does not give them. TITLE,
// PERFORMER, SONGWRITER, GENRE, ISRC and REM DATE are read by libcue; REM
// GENRE, REM COMMENT, REM DISCNUMBER and REM TOTALDISCS, which libcue reads
// only in part or not at all, by a line reader of our own (a quoted value,
// or the rest of the line). A track's own DATE, GENRE and COMMENT win over
// the album's.
struct CueTrack {
    int number = 0;
    std::string file;  // the FILE line the track stands under
    std::string title;
    std::string performer;
    std::string songwriter;
    std::string isrc;
    std::string date;
    std::string genre;
    std::string comment;
    double start_s = 0.0;    // INDEX 01
    double pregap_s = -1.0;  // INDEX 00, -1 when the track has none
};

struct CueSheet {
    std::string title;       // the album's
    std::string performer;   // the album's
    std::string songwriter;  // the album's
    std::string date;
    std::string genre;
    std::string comment;
    std::string disc_number;         // REM DISCNUMBER
    std::string total_discs;         // REM TOTALDISCS
    std::vector<std::string> files;  // in order of their first track
    std::vector<CueTrack> tracks;
    std::string encoding;  // what the text was read as: "UTF-8", "UTF-16", or the legacy one
    std::string error;     // why the sheet could not be read; empty when ok
    bool ok() const { return error.empty(); }
};

// The sheet's bytes as UTF-8 (see above); `encoding` names what was used.
// An empty `legacy_encoding` guesses. Returns false, with `error`, when the
// bytes are not text in the encoding used.
bool cue_text_to_utf8(std::string_view bytes, const std::string& legacy_encoding, std::string& utf8,
                      std::string& encoding, std::string& error);

CueSheet parse_cue_sheet(std::string_view bytes, const std::string& legacy_encoding = {});

// Reads the sheet file (a regular file of at most kMaxCueSheetBytes).
CueSheet read_cue_sheet(const std::string& path, const std::string& legacy_encoding = {});

// Where the audio before the first track's INDEX 01 goes (a pregap, or a
// track hidden there): into the first track's part, or into a part of its
// own, numbered 0, before it.
enum class CuePregap { InFirstTrack, Separate };

// The parts of the tracks under `file` (empty: the sheet must name exactly
// one file), for an input of `length_s` seconds. Each part carries its
// track's number, title and performer (the album's performer when the track
// has none), and as further tags (SplitPart::tags) the album's title and
// performer, the date, genre, disc ("n/total") and comment, the songwriter
// as composer (the album's when the track has none) and the track's ISRC; a
// part 0 before the first track has no title, the album's performer and the
// album's tags only. The parts cover the input from 0 to its end. A track that
// starts at or past the end of the input, or before the track in front of
// it, is refused with a message naming it.
PartList cue_parts(const CueSheet& sheet, double length_s, const std::string& file = {},
                   CuePregap pregap = CuePregap::InFirstTrack);

}  // namespace tonvale
