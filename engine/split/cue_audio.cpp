/*
 * Leads from a cue sheet to the single audio file it names in the sheet's folder. find_cue_audio()
 * makes its checks in order, and the first that fails sets the refusal and returns, with the sheet
 * as read so far still in the result. The disk is searched for audio only once the sheet is known
 * to name exactly one file.
 */
#include "engine/split/cue_audio.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace tonvale {

namespace {

// The file name of a FILE line, which may hold a path of either kind of
// slash (sheets made on Windows write "CD1\album.wav").
std::string entry_file_name(const std::string& entry) {
    const std::size_t slash = entry.find_last_of("/\\");
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool is_cue_sheet_path(const std::string& path) {
    // Keeps size() - 4 below from wrapping.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".cue";
}

CueAudio find_cue_audio(const std::string& cue_path, const std::string& legacy_encoding) {
    CueAudio found;
    found.sheet = read_cue_sheet(cue_path, legacy_encoding);
    if (!found.sheet.ok()) {
        found.refusal = CueAudioRefusal::Unreadable;
        found.detail = found.sheet.error;
        return found;
    }
    if (found.sheet.files.empty()) {
        found.refusal = CueAudioRefusal::NoFile;
        return found;
    }
    if (found.sheet.files.size() > 1) {
        found.refusal = CueAudioRefusal::SeveralFiles;
        for (const auto& f : found.sheet.files)
            found.detail += (found.detail.empty() ? "\"" : ", \"") + f + "\"";
        return found;
    }
    // The entry is kept as the sheet has it, because cue_parts() compares it whole with each
    // track's file. Only the search uses the bare name.
    found.file_entry = found.sheet.files[0];
    const std::string name = entry_file_name(found.file_entry);
    const std::string candidate = folder_of(cue_path) + "/" + name;
    struct stat st {};
    // An entry ending in a slash leaves no name, and "." and ".." are folders. stat() follows
    // links, so a link to a regular file is accepted.
    if (name.empty() || name == "." || name == ".." || ::stat(candidate.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        found.refusal = CueAudioRefusal::Missing;
        found.detail = name.empty() ? found.file_entry : name;
        return found;
    }
    found.audio_path = candidate;
    return found;
}

}  // namespace tonvale
