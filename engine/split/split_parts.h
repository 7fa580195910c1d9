#pragma once
// The parts a split makes of one input, and where a part list comes from:
// a list of times, equal lengths, or split points found in the audio (a cue
// sheet has its own reader in cue_sheet.h). Pure functions: no file is read.
//
// Times are seconds of the input's own time line (0 = its first sample).
// Every list these functions make is contiguous: part k ends where part k+1
// starts, the first starts at 0 and the last ends at the input's length.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tonvale {

// No split makes more parts than this (the track numbers of a tag reach 999).
inline constexpr int kMaxSplitParts = 999;

struct SplitPart {
    double start_s = 0.0;
    double end_s = 0.0;
    std::string title;      // UTF-8; empty: the part is named after the input
    int track = 0;          // 1-based number of the part (a cue sheet's own)
    std::string performer;  // UTF-8; empty: the input's own tag is kept
    // Further tags of the part (a cue sheet's), UTF-8, by FFmpeg's generic
    // keys: "album", "album_artist", "date", "genre", "disc" ("1/2"),
    // "comment", "composer" and "isrc". Each is set over the input's own.
    std::vector<std::pair<std::string, std::string>> tags;
};

struct PartList {
    std::vector<SplitPart> parts;
    std::string error;  // why no list could be made (English, one sentence); empty when ok
    bool ok() const { return error.empty(); }
};

// Parts between consecutive split points: [0, t1), [t1, t2), ... [tn, length).
// The points must rise strictly and lie inside (0, length).
PartList parts_at_times(const std::vector<double>& times_s, double length_s);

// Parts of `every_s` seconds each, the last one shorter (a last stretch of
// under a second, or under half a part when parts are shorter than two
// seconds, joins the part before it: a length that counts encoder padding
// makes no part of a few milliseconds).
PartList parts_every(double every_s, double length_s);

// `text` without its surrounding white space, each character a file name
// cannot hold ("/", control characters) made "_".
std::string clean_name(std::string_view text);

// The part's file name without its extension: "NN - Title" when the part has
// a title, else "<input title> NN". NN has two digits, more when `count`
// needs them. Characters a file name cannot hold ("/", control characters)
// become "_", and a title cannot make the name hidden (leading ".").
std::string part_file_title(const SplitPart& part, std::string_view input_title, int count);

// "mm:ss.fff" (or "h:mm:ss.fff") for messages.
std::string seconds_text(double seconds);

}  // namespace tonvale
