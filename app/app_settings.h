#pragma once
// The window's view of setting.ini and the language texts, as QStrings.
// UI thread only. Every read goes to the file (nothing is cached here except
// the kept language texts).

#include <optional>

#include <QRect>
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

// [WINDOW] geometry ("x,y,width,height" of the window when not maximised)
// and maximized ("1" or "0"): where the window was when it last closed.
// Older files have neither: the window opens at its default size, centred.
// A value that is not four whole numbers with a positive size reads as none.
inline constexpr char kWindowSection[] = "WINDOW";
std::optional<QRect> read_window_geometry();
bool read_window_maximized();
void write_window_placement(const QRect& normal_geometry, bool maximized);

// [ADD] folder: the folder the Add dialog showed last (empty: none yet).
QString read_add_folder();
void write_add_folder(const QString& folder);

// [RECENT] file1 … file10: the files added last, newest first, without
// repeats. remember_recent_files() puts `paths` first (the last of them
// first of all) and keeps ten; a path a settings line cannot hold (a line
// break) is not kept.
inline constexpr int kRecentFileCount = 10;
QStringList read_recent_files();
void write_recent_files(const QStringList& files);
void remember_recent_files(const QStringList& paths);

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
