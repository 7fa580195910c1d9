#pragma once
// The window's view of setting.ini and the language texts, as QStrings.
// UI thread only. Every read goes to the file (nothing is cached here except
// the kept language texts).

#include <QString>
#include <QStringList>

#include "i18n/texts.h"

namespace tonvale::app {

QString module_folder();

// [DIR] open: exactly "1" means yes (the default when missing).
bool read_open_folder_when_done();
// [LANGUAGE] name1 … name11 (empty names included).
QStringList read_language_names();
// [LANGUAGE] file, and its write on a language switch.
QString read_language_file();
void write_language_file(const QString& file);
// [PATH] name; when the file names none, the default output folder.
QString read_output_folder();
// The default output folder: the user's music folder (which a fresh account
// may not have yet).
QString default_output_folder();
void write_output_folder(const QString& folder);

// [FORMAT] merge: the merge's output format, a name of the output format
// table ("mp3", "flac", ...) or "copy" for the join without re-encoding.
// Older files have no such key: they, and a value no row has, give MP3.
// load_merge_format() sets merge_output_format's format and copy choice from
// the file; save_merge_format() writes them (false when the file cannot be
// written).
inline constexpr char kMergeFormatSection[] = "FORMAT";
inline constexpr char kMergeFormatKey[] = "merge";
inline constexpr char kCopyJoinValue[] = "copy";
void load_merge_format();
bool save_merge_format();

// The current language file name (process-wide; empty when none).
QString language_file();
void set_language_file(const QString& file);

// The eleven language file names, by position in the language box.
QStringList language_file_names();

// Reads every kept text from languages/<file> (empty when missing).
void load_language_texts(const QString& file);
// A kept text of the table, e.g. text(texts::cannot_add).
QString text(const LanguageKey& key);

// An address to hand to the shell: one with a scheme ("https:", "mailto:")
// as it is; one without (such as the shipped "help/index.html") names a
// file relative to the program's folder and becomes its absolute path.
// Empty stays empty.
QString resolve_program_url(const QString& url);

}  // namespace tonvale::app
