#pragma once
// The audio file a cue sheet stands beside: picking a sheet where an audio
// file is asked for loads the file the sheet names, when that file lies in
// the sheet's own folder. Only that folder is looked in, under the name the
// sheet gives (a path in the FILE line is reduced to its file name); no
// other file is taken in its place.

#include <string>

#include "engine/split/cue_sheet.h"

namespace tonvale {

// Whether a path names a cue sheet (by its ".cue" extension, any case).
bool is_cue_sheet_path(const std::string& path);

enum class CueAudioRefusal {
    None,
    Unreadable,    // the sheet cannot be read (detail: why, in English)
    NoFile,        // it names no audio file
    SeveralFiles,  // it names more than one audio file (detail: their names)
    Missing,       // the file it names is not beside it (detail: the name)
};

struct CueAudio {
    std::string audio_path;  // the audio file beside the sheet; empty when refused
    std::string file_entry;  // the FILE line it was found by
    CueSheet sheet;
    CueAudioRefusal refusal = CueAudioRefusal::None;
    std::string detail;
    bool ok() const { return refusal == CueAudioRefusal::None; }
};

// Reads the sheet and finds the one audio file it names beside it. The
// sheet's parts for that file follow from cue_parts(result.sheet, length,
// result.file_entry) once the file's length is known.
CueAudio find_cue_audio(const std::string& cue_path, const std::string& legacy_encoding = {});

}  // namespace tonvale
