#pragma once
// The parts of a conversion launch that need no window, shared by the main
// window and the command line: the output folder checks, filling the job for
// each kind of job, and the name of its output. They show nothing; each
// returns a result that the caller turns into its own message.
//
// All of these run on the caller's thread (the window's UI thread, or the
// command line's main thread) while no worker uses the job.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/job/conversion_job.h"
#include "engine/job/encode_params.h"

namespace tonvale {

// ---------------------------------------------------------------------------
// Output folder

// The file the write test creates in the output folder (and removes again).
inline constexpr char kWriteTestName[] = "jlewhqlhqwenqfwk.mp3";

enum class FolderProblem {
    None,
    NotSet,          // empty folder text: the launch ends without a message
    Missing,         // nothing of that name exists
    NotADirectory,   // it exists but is no folder (when a folder is required)
    NotWritable,     // the write test file could not be created
    NotEnoughSpace,  // free space of the folder's file system < the space needed
};

enum class FolderRequirement {
    Directory,    // the cut and the merge launches
    AnyExisting,  // the MP3 retry of a failed cut only asks that the name exists
};

struct FolderCheck {
    FolderProblem problem = FolderProblem::None;
    int error = 0;                 // errno of the failed step, when there was one
    std::uint64_t free_bytes = 0;  // free bytes of the folder's own file system
    std::uint64_t needed_bytes = 0;
    bool ok() const { return problem == FolderProblem::None; }
};

// Checks, in this order: the folder exists (and is a directory when
// required); a write test file can be created in it exclusively (named
// kWriteTestName, or "jlewhqlhqwenqfwk(n).mp3" when a file of that name is
// already there; only the file the test created is removed); the free space
// that statvfs reports for the folder itself is at least `needed_bytes`.
FolderCheck check_output_folder(const std::string& folder, std::uint64_t needed_bytes,
                                FolderRequirement requirement = FolderRequirement::Directory);

// Sum of the sizes of the files; a file whose size cannot be read counts 0.
std::uint64_t total_file_bytes(const std::vector<std::string>& paths);

// Bytes a filled job will write, for the free-space check: a copy cut
// writes the clip's share of its input (clip length over the input's
// `input_duration_us`; the whole file when that is unknown), an encode its
// bit rate times the length it encodes (merge: every input's clip, a row
// whose end is not after its start running to the end of a file
// `input_duration_us` long when that is known; a lossless format counts
// 24-bit PCM). Each with a margin for headers and uneven bit rates.
std::uint64_t estimated_output_bytes(const ConversionJob& job, std::int64_t input_duration_us);

// The same for an encode of `seconds` of audio with `params`, before any
// job is filled: the bit rate times the length (a lossless format counts
// 24-bit PCM at the settings' rate and channels), with the same margin.
std::uint64_t estimated_encode_bytes(double seconds, const EncodeParams& params);

// ---------------------------------------------------------------------------
// Filling the job

enum class FillResult {
    Ok,
    BadClip,        // end <= start (cuts)
    TooFewInputs,   // a merge needs 2 inputs or more
    TooManyInputs,  // more than kMaxInputs
    NoTitle,        // an input's file name has no "." (see each function)
};

struct CutRequest {
    std::string input_path;  // UTF-8
    int start_ms = 0;
    int end_ms = 0;
    std::string output_folder;  // UTF-8, "/" separated
    // Extension of the output, "." included. Empty: the input's own (copy
    // cut) or the output format's (re-encoding cut).
    std::string output_extension;
};

struct MergeItem {
    std::string path;  // UTF-8
    int start_ms = 0;
    int end_ms = 0;
};

// Copy cut of one input. Sets input_count 1, display_total 0, new path
// arrays, clip_start / clip_end / clip_length of entry 0 in seconds,
// reencode 0, merge_mode 0, progress_percent -1 and the output path (made
// unique in the folder; also returned in `output_path`). BadClip changes
// nothing. NoTitle fills the job but leaves output_paths[0] empty, so a
// worker started on it fails at once.
FillResult fill_cut_job(ConversionJob& job, const CutRequest& request, std::string& output_path);

// The same clip re-encoded: as fill_cut_job, plus reencode 1, the output
// format and settings of `params`; the output extension defaults to the
// format's.
FillResult fill_reencode_cut_job(ConversionJob& job, const CutRequest& request,
                                 const EncodeParams& params, std::string& output_path);

// Merge of `items` in order into one file named after the first item, with
// `extension` (the format's: output_format(params.format).extension). Sets
// input_count and display_total to the count, the path arrays, clip_start /
// clip_end per input, merge_total_seconds (the whole seconds of the running
// sum, truncated after each addition), the output format and `params`,
// reencode 1, merge_mode 1, progress_percent -1. TooFewInputs / TooManyInputs
// change nothing. NoTitle: an item's file name has no "."; the job keeps what
// was filled up to that item and must not be started.
FillResult fill_merge_job(ConversionJob& job, const std::vector<MergeItem>& items,
                          const std::string& output_folder, const std::string& extension,
                          const EncodeParams& params, std::string& output_path);

// The fields every launch sets just before it starts the worker:
// current_input -1, stop_requested 0, progress_percent 0.
void prepare_start(ConversionJob& job);

}  // namespace tonvale
