#pragma once
// The join without re-encoding (engine/join/): the run of a join (this header
// and joiner.h inside), whether rows can be joined (join_compat.h), the
// whole-row copies of MP3 and FLAC straight from the files
// (copy_join_whole_rows.cpp), and the MP3 and AAC seams made anew
// (mp3_seam.h, aac_seam.h).
//
// The merge without re-encoding: the packets of every input, in the job's
// order, copied unchanged into one file of the inputs' own container (MPEG
// audio → .mp3, FLAC → .flac, PCM → .wav, AAC → .m4a).
//
// Before anything is written, every input is opened and the rows are checked
// (join_compat.h); a row that differs ends the run as a failure of that row
// with kErrorJoinMismatch and the row and parameter in failure.detail. Then
// each input's packets follow the last one's end, with continuous times:
// - a row's clip_start / clip_end (seconds; an end at or before the start,
//   or at or past the file's length, means the end of the file) keep the packets the copy cut
//   keeps: from the last seek point at or before the start, up to and including the first packet at
//   or after the length; PCM is split to the sample, FLAC rows are exact to
//   the sample (engine/cut/flac_edges.h), and an MP3 join is exact at the
//   first row's start and the last row's end (engine/cut/mp3_edges.h), the
//   few frames around each inner border made anew (mp3_seam.h) or, where
//   they cannot be, meeting whole; so are AAC-LC rows into .m4a
//   (aac_seam.h), whose outer edges keep whole packets;
// - FLAC frames are numbered on from the frames before them, and the stream
//   header states the whole's sample count, no checksum (zeroed) and block
//   sizes that hold for every input;
// - an Info frame of our own states the frame count and byte count of the
//   whole, and the delay and padding that trim the first row's start and the
//   last row's end;
// - the WAV muxer fills in the RIFF sizes and the M4A muxer writes its index
//   at the end.
// An MPEG audio frame whose header states another layer, sample rate or
// channel mode than row 1 (an input that changes mid-file) ends the run as a
// failure of its row.
//
// The output is written under a temporary name and published, never
// replacing a file, under output_paths[0] with its extension set to the
// container's (output_file.h). It follows the worker's contract for the
// rest (conversion_worker.h): progress, current_input, statuses, failures,
// the stop flag read before every packet, a stopped or failed join leaving
// nothing behind.
//
// Worker thread only.

#include <string>
#include <vector>

#include "engine/job/conversion_worker.h"

namespace tonvale {

struct ConversionState;

// The verdict on a merge's rows in their order. `row` is 1-based: the first
// row that differs from row 1 (or row 1 itself when its codec is not
// joinable); `cause` is a sentence-ready clause, e.g.
// "row 3: sample rate 44100 Hz, row 1 has 48000 Hz".
struct JoinVerdict {
    bool joinable = false;
    int row = 0;
    std::string cause;
};

// Runs the merge `job` (merge_mode 1, join_without_reencoding set) as a
// packet join; returns 0 or kConversionFailed like run_conversion().
int run_copy_join(ConversionJob& job, ConversionState& state, const ConversionHooks* hooks);

// Opens the files and checks whether they can be joined without
// re-encoding: for offering the choice before a merge starts. A file that
// cannot be opened or holds no audio is refused with its row. Any thread.
JoinVerdict check_join_files(const std::vector<std::string>& paths);

}  // namespace tonvale
