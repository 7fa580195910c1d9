#pragma once
// Stretches of one file: removing some of them ("keep the rest") or keeping
// several, joined in the order given. The stretches kept become the rows of a
// join of that one file (copy_join.h): each row starts and ends where its
// stretch does, so the seams are as exact as a join of the format is (PCM and
// FLAC to the sample; MP3 exact at the first start and the last end, its
// inner seams made anew within half a frame, mp3_seam.h).
//
// Reading and checking the stretches are pure functions; any thread. Filling
// the job runs on the caller's thread while no worker uses it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/conversion_job.h"
#include "engine/job/launch_checks.h"

namespace tonvale {

struct Stretch {
    int start_ms = 0;
    int end_ms = 0;
    // Kept stretches: it runs to the end of the file (whatever end_ms says).
    bool to_end = false;
    std::string text;  // as the user wrote it, for refusals ("1:00-1:30")
};

// "START-END[,START-END...]", each time as parse_user_time() reads it.
// Appends to `out`; on a refusal returns false with `error` naming the
// stretch and why (e.g. "'5-x': END: not a time").
bool parse_stretches(std::string_view list, std::vector<Stretch>& out, std::string& error);

enum class StretchMode {
    Remove,  // the file without the stretches
    Keep,    // the stretches, in the order given
};

struct StretchPlan {
    std::vector<Stretch> kept;         // in output order
    std::vector<std::string> notices;  // e.g. a stretch that ends past the file's end
    std::string error;                 // why nothing can be written; empty when ok
    bool ok() const { return error.empty(); }
};

// The stretches to write from `given`, for a file `length_us` long (0 or
// less: unknown, then only the file itself can tell what lies past its end).
// Refused: an empty stretch (END at or before START), one that starts at or
// past the file's end, a --keep list whose stretches overlap, and removals
// that leave nothing. Removals are sorted and merged where they overlap or
// touch. A stretch that ends past the file's end ends with the file (a
// notice says so). `option` names the option in texts ("--remove").
StretchPlan plan_stretches(StretchMode mode, const std::vector<Stretch>& given,
                           std::int64_t length_us, std::string_view option);

// The kept stretches' total length in seconds (a stretch to the end counts
// up to `length_us`).
double kept_seconds(const std::vector<Stretch>& kept, std::int64_t length_us);

// The stretch's end in seconds (`length_us` when it runs to the end).
double stretch_end_seconds(const Stretch& s, std::int64_t length_us);

// Fills `job` as a join without re-encoding of the file `path`, one row per
// kept stretch (two or more), into `output_folder`, named after the file
// with `extension`. A row to the end keeps every packet up to the file's
// end. Returns what fill_merge_job() returns.
FillResult fill_stretch_join_job(ConversionJob& job, const std::string& path,
                                 const std::vector<Stretch>& kept, const std::string& output_folder,
                                 const std::string& extension, std::string& output_path);

// Fills `job` as a re-encoding merge of the file `path`, one row per kept
// stretch (two or more), each decoded to the sample from its start to its
// end (a row to the end up to the file's end), into `output_folder` in the
// format of `params`, named after the file. The output carries the file's
// tags and cover. `length_us`: the file's length for the progress (0 when
// unknown). Returns what fill_merge_job() returns.
FillResult fill_stretch_reencode_job(ConversionJob& job, const std::string& path,
                                     const std::vector<Stretch>& kept, std::int64_t length_us,
                                     const std::string& output_folder, const EncodeParams& params,
                                     std::string& output_path);

// How the seams of a join of the file `path` come out without re-encoding.
enum class SeamKind {
    Exact,        // PCM, FLAC: to the sample
    WholeFrames,  // MP3 and AAC: packets, not samples (MP3 seams are made anew)
    NotJoinable,  // the codec is not joined without re-encoding
    Unreadable,   // the file cannot be opened or holds no audio
};
struct SeamInfo {
    SeamKind kind = SeamKind::Unreadable;
    std::string codec;  // FFmpeg's name of the codec ("mp3", "opus")
};
SeamInfo seam_info(const std::string& path);

}  // namespace tonvale
