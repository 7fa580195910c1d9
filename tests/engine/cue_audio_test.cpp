// Finding the audio file a cue sheet picked in the Add dialog stands beside.

#include "engine/split/cue_audio.h"

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

using namespace tonvale;

namespace {

// Puts `file_lines` between the album lines and the tracks, so the FILE command comes before TRACK
// 01 and both tracks belong to it. INDEX times are mm:ss:ff, so the tracks start at 0 s and 60 s.
std::string sheet_on(const std::string& file_lines) {
    return "PERFORMER \"Band\"\nTITLE \"Album\"\n" + file_lines +
           "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 01:00:00\n";
}

TEST(CueAudio, FindsTheFileBesideTheSheetOrSaysWhyNot) {
    test::TempDir dir;
    // The content is no FLAC stream, so the accepted rows hold only while the lookup goes by the
    // name and does not decode the audio.
    test::write_file(dir.file("album.flac"), "not read here");
    // The ".." row names something that does exist, a directory, and still has to be refused as
    // Missing: only a file counts as the audio.
    const struct {
        const char* name;
        std::string sheet;
        CueAudioRefusal refusal;
        const char* detail;  // contained in the detail
    } cases[] = {
        {"plain", sheet_on("FILE \"album.flac\" WAVE\n"), CueAudioRefusal::None, ""},
        // A path written on another machine counts by its file name only.
        {"windows path", sheet_on("FILE \"C:\\Rips\\album.flac\" WAVE\n"), CueAudioRefusal::None,
         ""},
        {"missing", sheet_on("FILE \"album.wav\" WAVE\n"), CueAudioRefusal::Missing, "album.wav"},
        {"folder", sheet_on("FILE \"..\" WAVE\n"), CueAudioRefusal::Missing, ".."},
        {"several",
         "FILE \"a.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"b.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         CueAudioRefusal::SeveralFiles, "\"a.flac\", \"b.flac\""},
        {"junk", std::string("\x01\x02 not a sheet {{{"), CueAudioRefusal::Unreadable, ""},
    };
    for (const auto& c : cases) {
        const std::string cue = dir.file(std::string(c.name) + ".cue");
        test::write_file(cue, c.sheet);
        const CueAudio found = find_cue_audio(cue);
        EXPECT_EQ(found.refusal, c.refusal) << c.name << ": " << found.detail;
        // Searching for an empty string gives position 0, not npos, so a row without detail text
        // accepts whatever detail comes back.
        EXPECT_NE(found.detail.find(c.detail), std::string::npos) << c.name << ": " << found.detail;
        if (c.refusal == CueAudioRefusal::None) {
            EXPECT_EQ(found.audio_path, dir.file("album.flac")) << c.name;
            // Tracks are picked by the FILE entry as the sheet has it, which can differ from the
            // path on disk, so `file_entry` is handed on and not `audio_path`.
            const PartList parts = cue_parts(found.sheet, 120.0, found.file_entry);
            ASSERT_TRUE(parts.ok()) << parts.error;
            ASSERT_EQ(parts.parts.size(), 2u);
            EXPECT_EQ(parts.parts[1].title, "Two");
            EXPECT_DOUBLE_EQ(parts.parts[1].start_s, 60.0);
        } else {
            EXPECT_TRUE(found.audio_path.empty()) << c.name;
        }
    }
    // A sheet that cannot be opened is Unreadable; Missing is kept for audio that a readable sheet
    // names.
    EXPECT_EQ(find_cue_audio(dir.file("absent.cue")).refusal, CueAudioRefusal::Unreadable);
}

TEST(CueAudio, CueSheetPathsAreKnownByTheirExtension) {
    EXPECT_TRUE(is_cue_sheet_path("/music/Album.cue"));
    EXPECT_TRUE(is_cue_sheet_path("ALBUM.CUE"));
    // Only the last extension decides, and a bare "cue" without a dot has none.
    EXPECT_FALSE(is_cue_sheet_path("album.cue.flac"));
    EXPECT_FALSE(is_cue_sheet_path("cue"));
}

}  // namespace
