/*
 * Builds the window's texts at compile time, so no start-up step is needed before a text can be
 * used. Each constant ties a section and key to an English fallback, and kLanguageKeys copies all
 * of them into one array that code can loop over. A new text therefore needs three edits: the
 * constant, its entry in the array and the array's count of 198. An entry beyond the count does
 * not compile, but a count set too high silently leaves blank entries at the end, and a constant
 * left out of the array still compiles. The array's order differs from the order of the constants,
 * so find a text by its name or its section and key, not by position.
 */
#pragma once
// The table of the window's texts: every text a language file gives, named
// for what it says, with its section and key in the file and its built-in
// English. Call sites name a text by its constant (texts::cut_failed); the
// list of keys read from a language file is this table, so a key added here
// is read, falls back to English and is checked in every shipped file.
// The section and key strings are those of the stored language files and
// never change.

#include <array>
#include <string_view>

namespace tonvale {

// An aggregate of three views, filled by position: section, key, English. All three have the same
// type, so two swapped strings still compile. The views own nothing. Here they point at string
// literals, which live as long as the program, so copying an entry into kLanguageKeys copies
// pointers and lengths, not text. An entry built from a temporary std::string would dangle.
struct LanguageKey {
    // Half of the text's identity: a key alone is not unique. "title", for example, stands in both
    // SPLIT and ENCODE, with different texts.
    std::string_view section;
    // Must be unique within its section. Two entries with the same section and key would name the
    // same value in a language file, and one translation would then have to serve both.
    std::string_view key;
    // The built-in English text: what the key reads when the language file
    // does not give it (missing file, junk, a key left out).
    std::string_view english;
};

namespace texts {

// clang-format off
inline constexpr LanguageKey app_name{"APPLICATION", "name", "Tonvale"};
// The version sits in the table like any other text, so a language file that gives this key
// supplies its own value. Raising the number here changes only the fallback.
inline constexpr LanguageKey app_version{"APPLICATION", "version", "1.0.0"};
// A relative path, not a sentence to show. Whoever opens it has to resolve it against a folder. As
// it is an ordinary key, a language file can point to a help page in its own language.
inline constexpr LanguageKey help_address{"APPLICATION", "url", "help/index.html"};
inline constexpr LanguageKey language_label{"JIEMIAN", "yy", "Language"};
inline constexpr LanguageKey title_link{"JIEMIAN", "zysybrj", "Audio cutter and joiner"};
inline constexpr LanguageKey status_ready{"JIEMIAN", "zb", "Ready"};
inline constexpr LanguageKey start_time_label{"JIEMIAN", "ksjq", "Start time:"};
inline constexpr LanguageKey end_time_label{"JIEMIAN", "jsjq", "End time:"};
inline constexpr LanguageKey clip_length_label{"JIEMIAN", "jqsj", "Clip length:"};
inline constexpr LanguageKey filter_audio_files{"JIEMIAN", "symtwj", "All supported audio files"};
// The space at the end is part of the built-in text, here and in filter_all_files, so something
// appended directly, such as a file pattern, stays separated from the words. filter_audio_files
// has no such space.
inline constexpr LanguageKey filter_mp3_files{"JIEMIAN", "mp3wj", "MP3 files "};
inline constexpr LanguageKey filter_all_files{"JIEMIAN", "sywj", "All files "};
inline constexpr LanguageKey output_label{"JIEMIAN", "output", "Output:"};
// The example in the text is the time format itself, with three digits of milliseconds:
// 00:01:30.500 is one minute and 30.5 seconds. A translation should keep the digits, colons and
// point as they are and change only the words around them.
inline constexpr LanguageKey time_entry_tip{"JIEMIAN", "nykyzjsr", "Tip: you can type times into the time boxes as 00:00:00.000 (h:m:s.ms)."};
inline constexpr LanguageKey cut_tab{"JIEMIAN", "mp3jq", "Cut audio"};
inline constexpr LanguageKey merge_tab{"JIEMIAN", "mp3hb", "Merge audio"};
inline constexpr LanguageKey column_source{"JIEMIAN", "ywj", "Source file"};
inline constexpr LanguageKey column_start{"JIEMIAN", "kssj", "Start time"};
inline constexpr LanguageKey column_end{"JIEMIAN", "jssj", "End time"};
inline constexpr LanguageKey column_format{"JIEMIAN", "scgs", "Output format"};
inline constexpr LanguageKey column_status{"JIEMIAN", "zt", "Status"};
inline constexpr LanguageKey file_list_tip{"JIEMIAN", "tfwj", "Drag audio files here to add them"};
inline constexpr LanguageKey remove_all_tip{"JIEMIAN", "scsywj", "Remove all files"};
inline constexpr LanguageKey move_up_tip{"JIEMIAN", "up", "Move the selected file up"};
inline constexpr LanguageKey move_down_tip{"JIEMIAN", "down", "Move the selected file down"};
inline constexpr LanguageKey progress_current_file{"JIEMIAN", "dqwj", "Current file:"};
inline constexpr LanguageKey progress_stop{"JIEMIAN", "tz", "Stop"};
inline constexpr LanguageKey progress_overall{"JIEMIAN", "zgwj", "Overall:"};
inline constexpr LanguageKey progress_open_folder{"JIEMIAN", "dkml", "Open the output folder when finished"};
inline constexpr LanguageKey format_dialog_title{"JIEMIAN", "cssz", "Output Settings"};
inline constexpr LanguageKey format_label{"JIEMIAN", "yzfa", "Output format:"};
inline constexpr LanguageKey audio_parameters{"JIEMIAN", "ypcs", "Audio parameters"};
inline constexpr LanguageKey encoder_label{"JIEMIAN", "bmq", "Encoder:"};
inline constexpr LanguageKey bit_rate_label{"JIEMIAN", "ypzl", "Bit rate:"};
inline constexpr LanguageKey sample_rate_label{"JIEMIAN", "cyl", "Sample rate:"};
inline constexpr LanguageKey channels_label{"JIEMIAN", "td", "Channels:"};
inline constexpr LanguageKey ok{"JIEMIAN", "qd", "OK"};
inline constexpr LanguageKey cancel{"JIEMIAN", "qx", "Cancel"};
// The first half of a message that is put together from pieces, with not_audio_file as the second.
// The file name belongs between them, giving for example: Cannot add notes.txt (it is not a
// supported audio file). The space before the name comes from this text, but not_audio_file starts
// directly with its bracket, so the space after the name has to come from the caller.
inline constexpr LanguageKey cannot_add{"TISHI", "wj", "Cannot add "};
inline constexpr LanguageKey not_audio_file{"TISHI", "wx", "(it is not a supported audio file)."};
inline constexpr LanguageKey add_file_first{"TISHI", "qxtjsp", "Please add an audio file first."};
inline constexpr LanguageKey output_folder_missing{"TISHI", "mlbcz", "The output folder does not exist. Please choose another folder."};
inline constexpr LanguageKey tick_two_files{"TISHI", "zslgwj", "Please tick at least two files to merge."};
// This text and the next two are bare words without placeholders, so the numbers have to be placed
// around them by the caller, as in "40% done" or "2 of 5 files done". Unlike the texts with %1, a
// translation cannot move the numbers to another place in the sentence.
inline constexpr LanguageKey percent_done{"TISHI", "wjwc", "done"};
inline constexpr LanguageKey files_of{"TISHI", "wjwczg", "of"};
inline constexpr LanguageKey files_done{"TISHI", "wj1", "files done"};
inline constexpr LanguageKey row_failed{"TISHI", "sb", "Failed"};
inline constexpr LanguageKey row_done{"TISHI", "wc", "Done"};
inline constexpr LanguageKey cut_done{"TISHI", "jqcg", "The clip was cut successfully."};
// The plain form, with no file and no cause. cut_failed_from_file is the detailed form under a
// separate key, so a language file that has only this one still shows the detailed message in
// English.
inline constexpr LanguageKey cut_failed{"TISHI", "jqsb", "The clip could not be cut."};
inline constexpr LanguageKey merge_done{"TISHI", "hbcg", "The files were merged successfully."};
inline constexpr LanguageKey merge_failed{"TISHI", "hbsb", "The files could not be merged."};
inline constexpr LanguageKey cannot_merge_directly{"TISHI", "bnzjhb", "These files cannot be merged directly."};
// Promises two things: that no output file is left and that the ticks are back as they were. Show
// it only once both are true, so remove partial output and restore the ticks first.
// merge_failed_at_file makes the same promise.
inline constexpr LanguageKey merge_stopped{"TISHI", "hbtz", "The merge was stopped. No file was written; the files are ticked again as they were."};
// %1 is the file and %2 the reason, which stands inside brackets in mid-sentence. The reason
// should therefore carry no full stop of its own.
inline constexpr LanguageKey merge_failed_at_file{"TISHI", "hbsbwj", "The files could not be merged: \"%1\" failed (%2). No file was written; the files are ticked again as they were."};
// The full stop after %2 belongs to this text, so what is filled in must not end with one. With
// a.mp3, step_open and cause_permission joined by failure_step_and_cause it reads: The clip could
// not be cut from "a.mp3": Opening the input failed: permission denied.
inline constexpr LanguageKey cut_failed_from_file{"TISHI", "jqsbwj", "The clip could not be cut from \"%1\": %2."};
// The step of a join without re-encoding whose files differ, in "%2" above.
inline constexpr LanguageKey checking_rows_failed{"TISHI", "jchsb", "Checking the rows failed"};
inline constexpr LanguageKey add_tip{"HINT", "tjspwj", "Add audio files"};
inline constexpr LanguageKey remove_tip{"HINT", "sc", "Remove the selected file"};
inline constexpr LanguageKey cut_tip{"HINT", "ksjq", "Cut the selected part"};
inline constexpr LanguageKey merge_tip{"HINT", "hbcygwj", "Merge the ticked files into one MP3"};
inline constexpr LanguageKey play_tip{"HINT", "bf", "Play"};
inline constexpr LanguageKey pause_tip{"HINT", "zanting", "Pause"};
inline constexpr LanguageKey stop_tip{"HINT", "bftz", "Stop"};
inline constexpr LanguageKey play_selection_tip{"HINT", "bfjqdl", "Play the selected part"};
inline constexpr LanguageKey set_start_tip{"HINT", "szksjqd", "Set the start point to the play position"};
inline constexpr LanguageKey set_end_tip{"HINT", "szjsjqd", "Set the end point to the play position"};
inline constexpr LanguageKey slider_tip{"HINT", "djsbzj", "Click or drag to change the play position"};
// Shares its key with format_dialog_title, as open_folder_tip does with progress_open_folder. They
// stay separate texts only because the sections differ, so a lookup by key alone would mix them
// up.
inline constexpr LanguageKey settings_tip{"HINT", "cssz", "Output settings"};
inline constexpr LanguageKey choose_folder_tip{"HINT", "szscml", "Choose the output folder"};
inline constexpr LanguageKey open_folder_tip{"HINT", "dkml", "Open the output folder"};
inline constexpr LanguageKey help_tip{"HINT", "bz", "Help"};
// The ellipsis is one character but three bytes in UTF-8 (E2 80 A6). Measure or shorten such texts
// by code points, as cut_utf8 does; cutting by bytes could split it and leave ill-formed text.
// split_browse holds the same character.
inline constexpr LanguageKey split_button{"SPLIT", "button", "Split…"};
inline constexpr LanguageKey split_tip{"SPLIT", "tip", "Split the file into parts"};
inline constexpr LanguageKey split_title{"SPLIT", "title", "Split into Parts"};
inline constexpr LanguageKey split_by_label{"SPLIT", "by", "Split by:"};
// The four ways to split have keys starting with "by" because the plain words are taken in the
// same section: "times", "every" and "cue" belong to the labels of the input fields below.
// Dropping the prefix would make two texts share one key.
inline constexpr LanguageKey split_by_times{"SPLIT", "bytimes", "Times"};
inline constexpr LanguageKey split_by_every{"SPLIT", "byevery", "Equal lengths"};
inline constexpr LanguageKey split_by_cue{"SPLIT", "bycue", "Cue sheet"};
inline constexpr LanguageKey split_by_silence{"SPLIT", "bysilence", "Silences"};
inline constexpr LanguageKey split_times_label{"SPLIT", "times", "Times:"};
inline constexpr LanguageKey split_every_label{"SPLIT", "every", "Part length:"};
inline constexpr LanguageKey split_cue_label{"SPLIT", "cue", "Cue sheet:"};
inline constexpr LanguageKey split_browse{"SPLIT", "browse", "Browse…"};
// dBFS counts down from full scale at 0, so useful thresholds are negative: -50 is quieter than
// -30, and a lower number finds fewer silences. The unit is part of the label, so a translation
// has to keep it.
inline constexpr LanguageKey split_threshold_label{"SPLIT", "threshold", "Quieter than (dBFS):"};
// Works together with the threshold: a quiet passage counts only if it also lasts this many
// seconds. With 2 entered, a pause of 1.5 seconds is passed over.
inline constexpr LanguageKey split_min_silence_label{"SPLIT", "minsilence", "For at least (s):"};
inline constexpr LanguageKey split_make{"SPLIT", "make", "Make Parts"};
inline constexpr LanguageKey split_column_number{"SPLIT", "number", "No."};
inline constexpr LanguageKey split_column_length{"SPLIT", "length", "Length"};
// The key is "ptitle" because "title" in this section is already the caption of the split dialog.
inline constexpr LanguageKey split_column_title{"SPLIT", "ptitle", "Title"};
inline constexpr LanguageKey split_write_label{"SPLIT", "write", "Write parts as:"};
inline constexpr LanguageKey split_copy{"SPLIT", "copy", "Copy of the audio (no quality loss)"};
inline constexpr LanguageKey split_reencode{"SPLIT", "reencode", "MP3, re-encoded"};
// The number follows a colon instead of standing before a noun, so the text needs no singular or
// plural form: "Parts: 1" and "Parts: 12" both read correctly. stretch_count is built the same
// way.
inline constexpr LanguageKey split_part_count{"SPLIT", "count", "Parts: %1"};
// %1 is the entry that could not be understood. In the examples, 1:30 is 90 seconds and 4:05.5 is
// 245.5 seconds. Since the comma separates times, the decimal mark has to be a point: 4:05,5 would
// be two entries.
inline constexpr LanguageKey split_bad_time{"SPLIT", "badtime", "\"%1\" is not a time. Write times like 1:30 or 4:05.5, separated by commas."};
inline constexpr LanguageKey split_cannot_make{"SPLIT", "cannotmake", "No parts could be made: %1."};
// States the rule for an edited boundary: strictly between its neighbours. With boundaries at
// 1:00, 2:00 and 3:00, the middle one may move to 2:59 but not to 3:00, which would leave a part
// of no length.
inline constexpr LanguageKey split_bad_edit{"SPLIT", "badedit", "A boundary must lie after the one before it and before the one after it."};
inline constexpr LanguageKey split_cue_filter{"SPLIT", "cuefilter", "Cue sheets"};
inline constexpr LanguageKey split_cue_unreadable{"SPLIT", "cueerror", "The cue sheet \"%1\" cannot be read: %2."};
// Here %1 is the audio file named by the sheet and %2 the file that is loaded. In the other cue
// messages that have placeholders, %1 is the sheet itself, so the arguments cannot be passed on
// unchanged.
inline constexpr LanguageKey split_cue_other_file{"SPLIT", "cueother", "The cue sheet is for \"%1\", but the loaded file is \"%2\". Use its tracks for the loaded file?"};
inline constexpr LanguageKey split_cue_which_file{"SPLIT", "cuewhich", "The cue sheet names several audio files. Which one is the loaded file?"};
inline constexpr LanguageKey split_cue_not_used{"SPLIT", "cuenotused", "The tracks of the cue sheet were not used."};
inline constexpr LanguageKey split_cue_no_file{"SPLIT", "cuenofile", "The cue sheet \"%1\" names no audio file."};
inline constexpr LanguageKey split_cue_several_files{"SPLIT", "cueseveral", "The cue sheet \"%1\" names several audio files (%2). Add the audio file first, then choose the sheet in the split dialog."};
// %2 stands before %1 in the sentence. The digits say which argument is meant, not the order of
// appearance, so they must be filled by number: argument 1 is the sheet (a.cue) and argument 2 the
// audio file (a.wav). Filling them from left to right would swap the names. Translations may
// reorder them in the same way.
inline constexpr LanguageKey split_cue_missing_file{"SPLIT", "cuemissing", "The audio file \"%2\" that the cue sheet \"%1\" names is not beside it."};
// Only "%1" is the placeholder; the percent sign after it is shown as it is, so 40 gives "Looking
// for silences: 40%". The caller passes the bare number.
inline constexpr LanguageKey split_scanning{"SPLIT", "scanning", "Looking for silences: %1%"};
inline constexpr LanguageKey split_no_silence{"SPLIT", "nosilence", "No silence that quiet and that long lies between sounds, so there is nothing to split."};
inline constexpr LanguageKey split_scan_failed{"SPLIT", "scanfailed", "The search for silences failed: %1."};
inline constexpr LanguageKey split_scan_stopped{"SPLIT", "scanstopped", "The search for silences was stopped."};
inline constexpr LanguageKey split_done{"SPLIT", "done", "The file was split into %1 parts."};
// %1 counts finished parts and %2 the parts planned. The text says the unfinished part is gone, so
// it has to be deleted before this is shown. Finished parts stay, unlike in a stopped merge, which
// leaves no file.
inline constexpr LanguageKey split_stopped{"SPLIT", "stopped", "The split was stopped: %1 of %2 parts were written; the unfinished part was removed."};
// %1 is the number of the part that failed, counted from 1, not the number of parts written. A
// failure at part 3 of 5 means that parts 1 and 2 were kept. %3 is the reason, and the full stop
// after it is already here.
inline constexpr LanguageKey split_failed{"SPLIT", "failed", "The split failed at part %1 of %2: %3. The parts written before it were kept."};
inline constexpr LanguageKey format_same_as_inputs{"OUTPUTFORMAT", "same_as_inputs", "Same as the inputs (no re-encoding)"};
inline constexpr LanguageKey format_lossless{"OUTPUTFORMAT", "lossless", "Lossless"};
// The CAPTION texts are short because they are words for buttons: the icon-only pictures in
// platform/artwork.h leave the word to be drawn over them. A long translation has only the
// picture's width to fit in.
inline constexpr LanguageKey caption_add{"CAPTION", "add", "Add"};
inline constexpr LanguageKey caption_remove{"CAPTION", "remove", "Remove"};
inline constexpr LanguageKey caption_about{"CAPTION", "about", "About"};
inline constexpr LanguageKey caption_settings{"CAPTION", "settings", "Settings"};
inline constexpr LanguageKey caption_clear{"CAPTION", "clear", "Clear"};
inline constexpr LanguageKey caption_up{"CAPTION", "up", "Up"};
inline constexpr LanguageKey caption_down{"CAPTION", "down", "Down"};
inline constexpr LanguageKey caption_start{"CAPTION", "start", "Start"};
inline constexpr LanguageKey caption_open{"CAPTION", "open", "Open"};
inline constexpr LanguageKey caption_cut_out{"CAPTION", "cutout", "Cut out"};
inline constexpr LanguageKey caption_to_merge_list{"CAPTION", "tolist", "To list"};
// The opposite of cutting a clip. For a file of 10:00 with 2:00 to 3:00 selected, a cut writes the
// one selected minute, while this writes the other nine, made of 0:00 to 2:00 and 3:00 to 10:00.
inline constexpr LanguageKey cut_out_tip{"STRETCH", "cutouttip", "Write the file without the selection: the rest is joined without re-encoding"};
inline constexpr LanguageKey to_merge_list_tip{"STRETCH", "tolisttip", "Add the selection to the merge list as a stretch of this file"};
inline constexpr LanguageKey stretch_count{"STRETCH", "count", "Stretches in the merge list: %1"};
inline constexpr LanguageKey cut_out_done{"STRETCH", "done", "The selection was cut out: the rest of the file was written as \"%1\"."};
// For a selection from the very start to the very end. Nothing would remain on either side, so
// there is no output to write.
inline constexpr LanguageKey cut_out_whole_file{"STRETCH", "whole", "The selection covers the whole file, so nothing would be left. Select a shorter stretch."};
// %1 is the file and %2 the name of its audio format, which is followed by the word "audio", so
// pass the bare name: "FLAC" gives "FLAC audio cannot be joined as it is".
inline constexpr LanguageKey cut_out_needs_reencoding{"STRETCH", "nocopy", "The selection cannot be cut out of \"%1\" without re-encoding: %2 audio cannot be joined as it is. Choose the format the rest of the file is written in."};
inline constexpr LanguageKey cut_out_failed{"STRETCH", "failed", "The selection could not be cut out of \"%1\": %2."};
inline constexpr LanguageKey clip_time_wrong{"MESSAGES", "clip_time_wrong", "Set clip time is not correct! End Point must more than Start Point, please reset clip time!"};
// %1: the output's format in small letters ("mp3"), %2 in capitals ("MP3").
inline constexpr LanguageKey cannot_create_output{"MESSAGES", "cannot_create_output", "Can not create %1 file, please click browse button to save as a different folder!"};
inline constexpr LanguageKey not_enough_space{"MESSAGES", "not_enough_space", "Not enough disk space，Please click browse button to save as other directory!"};
inline constexpr LanguageKey invalid_folder{"MESSAGES", "invalid_folder", "Invalid directory! please click browse button to save as other directory"};
inline constexpr LanguageKey folder_not_writable{"MESSAGES", "folder_not_writable", "No write right, please save to other directory!"};
inline constexpr LanguageKey choose_output_folder{"MESSAGES", "choose_output_folder", "Please select output folder:"};
inline constexpr LanguageKey create_output_folder{"MESSAGES", "create_output_folder", "The output folder \"%1\" does not exist. Create it?"};
inline constexpr LanguageKey output_folder_not_created{"MESSAGES", "output_folder_not_created", "The output folder \"%1\" could not be created: %2."};
inline constexpr LanguageKey input_gone{"MESSAGES", "input_gone", "Can not find \"%1\". It was moved or deleted after it was added; please add it again."};
// The limit is passed in as %2 instead of being written into the text, so changing it needs no new
// translation. %1 is the number of ticked files, and the message applies only when it is greater
// than %2.
inline constexpr LanguageKey too_many_ticked{"MESSAGES", "too_many_ticked", "%1 files are ticked, but one merge joins at most %2 files. Please untick some files and merge again."};
// The key need not match the constant's name, as here and in the two closing questions below. A
// constant can be renamed freely in code, but changing the key would cut off the translations
// already stored under it.
inline constexpr LanguageKey merge_name_without_extension{"MESSAGES", "merge_no_extension", "Can not merge \"%1\": its file name has no extension."};
inline constexpr LanguageKey close_with_unmerged_rows{"MESSAGES", "close_unmerged", "The merge list holds files that have not been merged. Close anyway?"};
inline constexpr LanguageKey close_while_running{"MESSAGES", "close_running", "A job is still running. Stop it and close?"};
inline constexpr LanguageKey link_not_opened{"MESSAGES", "link_not_opened", "The link could not be opened: %1"};
inline constexpr LanguageKey answer_yes{"MESSAGES", "yes", "Yes"};
inline constexpr LanguageKey answer_no{"MESSAGES", "no", "No"};
// Joins one of the step_ texts (%1) with one of the cause_ texts (%2), for example: Writing the
// output failed: no space left on device. The pattern is itself a text, so a language can change
// the punctuation or the order. The result has no full stop, because the sentences it goes into,
// such as cut_failed_from_file, bring their own.
inline constexpr LanguageKey failure_step_and_cause{"FAILURE", "sentence", "%1: %2"};
inline constexpr LanguageKey failure_with_detail{"FAILURE", "detail", "%1 (%2)"};
// The step_ texts start with a capital and can stand alone, while the cause_ texts start in small
// letters because they continue a sentence. Neither ends with a full stop, and a translation
// should keep it that way.
inline constexpr LanguageKey step_open{"FAILURE", "open", "Opening the input failed"};
inline constexpr LanguageKey step_read{"FAILURE", "read", "Reading the input failed"};
inline constexpr LanguageKey step_encode{"FAILURE", "encode", "Encoding failed"};
inline constexpr LanguageKey step_write{"FAILURE", "write", "Writing the output failed"};
inline constexpr LanguageKey step_finish{"FAILURE", "finish", "Finishing the output failed"};
inline constexpr LanguageKey cause_no_error{"FAILURE", "no_error", "no error was reported"};
inline constexpr LanguageKey cause_no_space{"FAILURE", "no_space", "no space left on device"};
inline constexpr LanguageKey cause_permission{"FAILURE", "permission", "permission denied"};
inline constexpr LanguageKey cause_not_found{"FAILURE", "not_found", "no such file or folder"};
inline constexpr LanguageKey cause_exists{"FAILURE", "exists", "the file already exists"};
inline constexpr LanguageKey cause_read_only{"FAILURE", "read_only", "the file system is read-only"};
inline constexpr LanguageKey cause_io{"FAILURE", "io", "the disk could not be read or written (input/output error)"};
inline constexpr LanguageKey cause_name_too_long{"FAILURE", "name_too_long", "the file name is too long"};
// Several causes speak of "it" or "its" without saying what is meant. They make sense only inside
// a message that names the file first, so do not show them on their own.
inline constexpr LanguageKey cause_not_regular{"FAILURE", "not_regular", "it is not a regular file (a pipe, a device or a socket)"};
inline constexpr LanguageKey cause_holds_video{"FAILURE", "holds_video", "it holds video"};
inline constexpr LanguageKey cause_no_container{"FAILURE", "no_container", "no file format is known for the output's extension"};
inline constexpr LanguageKey cause_format_refused{"FAILURE", "format_refused", "the output's file format cannot hold the input's audio"};
inline constexpr LanguageKey cause_encoder_settings{"FAILURE", "encoder_settings", "the encoder cannot take this sample rate, channel count or bit rate"};
inline constexpr LanguageKey cause_start_past_end{"FAILURE", "start_past_end", "the start point is at or past the end of the file"};
inline constexpr LanguageKey cause_no_audio{"FAILURE", "no_audio", "the clip holds no audio"};
// Needs a named file in front of it, like the other causes with "its". It is a different case from
// cause_no_audio, which is about a clip with nothing in it.
inline constexpr LanguageKey cause_no_length{"FAILURE", "no_length", "its length cannot be read"};
inline constexpr LanguageKey cause_unplayable{"FAILURE", "unplayable", "the written file holds no playable audio"};
inline constexpr LanguageKey cause_join_mismatch{"FAILURE", "join_mismatch", "the inputs cannot be joined without re-encoding"};
inline constexpr LanguageKey cause_ended_early{"FAILURE", "ended_early", "the file ended early"};
inline constexpr LanguageKey cause_stopped{"FAILURE", "stopped", "it was stopped, or took too long"};
inline constexpr LanguageKey cause_invalid_data{"FAILURE", "invalid_data", "the data is damaged or not audio"};
inline constexpr LanguageKey cause_no_decoder{"FAILURE", "no_decoder", "no decoder for its audio"};
inline constexpr LanguageKey cause_no_encoder{"FAILURE", "no_encoder", "no encoder for the output format"};
inline constexpr LanguageKey cause_no_stream{"FAILURE", "no_stream", "it holds no audio stream"};
// The fragment that matches input_gone, which is a complete message with its own file name and
// advice. Use this one where a surrounding sentence already names the file.
inline constexpr LanguageKey cause_gone_after_add{"FAILURE", "gone_after_add", "it was moved or deleted after it was added"};
inline constexpr LanguageKey cause_no_longer_audio{"FAILURE", "no_longer_audio", "it no longer holds audio this program can read"};
inline constexpr LanguageKey encode_title{"ENCODE", "title", "Re-encoding Settings"};
inline constexpr LanguageKey encode_group{"ENCODE", "group", "Output"};
inline constexpr LanguageKey encode_encoder{"ENCODE", "encoder", "Format:"};
// Reads the same in English as bit_rate_label but is a text of its own, as encode_sample_rate is
// beside sample_rate_label. A correction to one translation does not reach the other.
inline constexpr LanguageKey encode_bit_rate{"ENCODE", "bit_rate", "Bit rate:"};
inline constexpr LanguageKey encode_sample_rate{"ENCODE", "sample_rate", "Sample rate:"};
inline constexpr LanguageKey encode_begin{"ENCODE", "begin", "Cut"};
// Declared apart from the other SPLIT texts, which does no harm: the section string, not the place
// in this list, decides where the key is looked up.
inline constexpr LanguageKey split_file_label{"SPLIT", "file", "File:"};
inline constexpr LanguageKey notice_written{"DESKTOP", "written", "\"%1\" was written."};
inline constexpr LanguageKey notice_failed{"DESKTOP", "failed", "\"%1\" could not be finished: %2."};
// Says that nothing was written, so it does not suit a split that failed after finishing some
// parts; split_failed covers that case.
inline constexpr LanguageKey notice_job_failed{"DESKTOP", "jobfailed", "The job failed; nothing was written."};
// Says nothing about files left behind, so it holds both for a stopped merge, which leaves none,
// and for a stopped split, which keeps its finished parts.
inline constexpr LanguageKey notice_stopped{"DESKTOP", "stopped", "The job was stopped."};
inline constexpr LanguageKey recent_files{"DESKTOP", "recent", "Recent files"};
inline constexpr LanguageKey recent_none{"DESKTOP", "norecent", "No recent files"};
inline constexpr LanguageKey recent_clear{"DESKTOP", "clearrecent", "Clear the list"};
inline constexpr LanguageKey position_slider_name{"DESKTOP", "position", "Play position"};
// Names for channel counts, kept in a section of their own and separate from channels_label, which
// is the caption of the field.
inline constexpr LanguageKey channels_mono{"CHANNELS", "mono", "Mono"};
inline constexpr LanguageKey channels_stereo{"CHANNELS", "stereo", "Stereo"};
// clang-format on

}  // namespace texts

// Every key a language file holds, with its English text. The same key in
// two sections is two texts (JIEMIAN/ksjq and HINT/ksjq).
// clang-format off
inline constexpr std::array<LanguageKey, 198> kLanguageKeys = {
    texts::app_name, texts::app_version, texts::help_address, texts::language_label,
    texts::title_link, texts::status_ready, texts::start_time_label, texts::end_time_label,
    texts::clip_length_label, texts::filter_audio_files, texts::filter_mp3_files,
    texts::filter_all_files, texts::output_label, texts::time_entry_tip, texts::cut_tab,
    texts::merge_tab, texts::column_source, texts::column_start, texts::column_end,
    texts::column_format, texts::column_status, texts::file_list_tip, texts::remove_all_tip,
    texts::move_up_tip, texts::move_down_tip, texts::progress_current_file, texts::progress_stop,
    texts::progress_overall, texts::progress_open_folder, texts::format_dialog_title,
    texts::format_label, texts::audio_parameters, texts::encoder_label, texts::bit_rate_label,
    texts::sample_rate_label, texts::channels_label, texts::ok, texts::cancel, texts::cannot_add,
    texts::not_audio_file, texts::add_file_first, texts::output_folder_missing,
    texts::tick_two_files, texts::percent_done, texts::files_of, texts::files_done,
    texts::row_failed, texts::row_done, texts::cut_done, texts::cut_failed, texts::merge_done,
    texts::merge_failed, texts::cannot_merge_directly, texts::merge_stopped,
    texts::merge_failed_at_file, texts::cut_failed_from_file, texts::checking_rows_failed,
    texts::add_tip, texts::remove_tip,
    texts::cut_tip, texts::merge_tip, texts::play_tip, texts::pause_tip, texts::stop_tip,
    texts::play_selection_tip, texts::set_start_tip, texts::set_end_tip, texts::slider_tip,
    texts::settings_tip, texts::choose_folder_tip, texts::open_folder_tip, texts::help_tip,
    texts::split_button, texts::split_tip, texts::split_title, texts::split_by_label,
    texts::split_by_times, texts::split_by_every, texts::split_by_cue, texts::split_by_silence,
    texts::split_times_label, texts::split_every_label, texts::split_cue_label,
    texts::split_browse, texts::split_threshold_label, texts::split_min_silence_label,
    texts::split_make, texts::split_column_number, texts::split_column_length,
    texts::split_column_title, texts::split_write_label, texts::split_copy,
    texts::split_reencode, texts::split_part_count, texts::split_bad_time,
    texts::split_cannot_make, texts::split_bad_edit, texts::split_cue_filter,
    texts::split_cue_unreadable, texts::split_cue_other_file, texts::split_cue_which_file,
    texts::split_cue_not_used, texts::split_cue_no_file, texts::split_cue_several_files,
    texts::split_cue_missing_file, texts::split_scanning, texts::split_no_silence,
    texts::split_scan_failed, texts::split_scan_stopped, texts::split_done, texts::split_stopped,
    texts::split_failed,
    texts::format_same_as_inputs, texts::format_lossless,
    texts::caption_add, texts::caption_remove, texts::caption_about, texts::caption_settings,
    texts::caption_clear, texts::caption_up, texts::caption_down, texts::caption_start,
    texts::caption_open,
    texts::clip_time_wrong,
    texts::cannot_create_output,
    texts::not_enough_space,
    texts::invalid_folder,
    texts::folder_not_writable,
    texts::choose_output_folder,
    texts::create_output_folder,
    texts::output_folder_not_created,
    texts::input_gone,
    texts::too_many_ticked,
    texts::merge_name_without_extension,
    texts::close_with_unmerged_rows,
    texts::close_while_running,
    texts::link_not_opened,
    texts::answer_yes,
    texts::answer_no,
    texts::failure_step_and_cause,
    texts::failure_with_detail,
    texts::step_open,
    texts::step_read,
    texts::step_encode,
    texts::step_write,
    texts::step_finish,
    texts::cause_no_error,
    texts::cause_no_space,
    texts::cause_permission,
    texts::cause_not_found,
    texts::cause_exists,
    texts::cause_read_only,
    texts::cause_io,
    texts::cause_name_too_long,
    texts::cause_not_regular,
    texts::cause_holds_video,
    texts::cause_no_container,
    texts::cause_format_refused,
    texts::cause_encoder_settings,
    texts::cause_start_past_end,
    texts::cause_no_audio,
    texts::cause_no_length,
    texts::cause_unplayable,
    texts::cause_join_mismatch,
    texts::cause_ended_early,
    texts::cause_stopped,
    texts::cause_invalid_data,
    texts::cause_no_decoder,
    texts::cause_no_encoder,
    texts::cause_no_stream,
    texts::cause_gone_after_add,
    texts::cause_no_longer_audio,
    texts::encode_title,
    texts::encode_group,
    texts::encode_encoder,
    texts::encode_bit_rate,
    texts::encode_sample_rate,
    texts::encode_begin,
    texts::split_file_label,
    texts::caption_cut_out, texts::caption_to_merge_list, texts::cut_out_tip,
    texts::to_merge_list_tip, texts::stretch_count, texts::cut_out_done,
    texts::cut_out_whole_file, texts::cut_out_needs_reencoding, texts::cut_out_failed,
    texts::notice_written, texts::notice_failed, texts::notice_job_failed, texts::notice_stopped,
    texts::recent_files, texts::recent_none, texts::recent_clear, texts::position_slider_name,
    texts::channels_mono, texts::channels_stereo,
};
// clang-format on

}  // namespace tonvale
