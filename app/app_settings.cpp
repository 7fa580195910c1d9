/*
 * Converts between the window's QStrings and the std::strings of the settings and language
 * modules, and supplies a fallback where a stored value is missing or unusable. The settings
 * functions ask for program_settings_path() anew and go to the file, so a read sees what the last
 * write left there. Two things are held in memory instead: the current language file name, in a
 * static here, and merge_output_format. Setting the language file name loads no texts;
 * load_language_texts() has to follow before text() gives the new language.
 */
#include "app/app_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "dialogs/output_format.h"
#include "dialogs/program_files.h"
#include "i18n/language.h"
#include "i18n/paths.h"
#include "i18n/profile.h"
#include "i18n/settings_file.h"

namespace tonvale::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A function-local static is built on first use, and returning a reference lets
// set_language_file() assign to the same QString that language_file() reads.
QString& current_language_file() {
    static QString file;
    return file;
}

}  // namespace

QString module_folder() { return q(program_folder()); }

bool read_open_folder_when_done() {
    // The qualification is needed: inside tonvale::app the plain name finds this wrapper, which
    // takes no argument, and lookup stops there.
    return tonvale::read_open_folder_when_done(program_settings_path());
}

QStringList read_language_names() {
    QStringList names;
    for (const std::string& n : tonvale::read_language_names(program_settings_path()))
        names << q(n);
    return names;
}

QString read_language_file() { return q(read_language_file_name(program_settings_path())); }

void write_language_file(const QString& file) {
    write_language_file_name(file.toStdString(), program_settings_path());
}

QString read_output_folder() {
    const std::string path = program_settings_path();
    const QString folder = q(tonvale::read_output_folder(path));
    // No folder named (no settings file, junk, an empty value): the user's
    // music folder.
    if (folder.isEmpty()) return default_output_folder();
    return folder;
}

QString default_output_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

void write_output_folder(const QString& folder) {
    tonvale::write_output_folder(folder.toStdString(), program_settings_path());
}

void load_merge_format() {
    const std::string value =
        read_profile_string(program_settings_path(), kMergeFormatSection, kMergeFormatKey);
    const OutputFormatInfo* format = find_output_format(value);
    // A null result means no row has this name, so the default row stands in and the struct below
    // can be filled in either case. The join flag there is tested against the raw value, not the
    // row, so "copy" sets it whichever row was picked.
    const OutputFormatInfo& row = format ? *format : output_format(kDefaultOutputFormat);
    // Only the format is kept: its settings start from the row's defaults.
    merge_output_format = OutputFormat{
        row.label, row.default_bit_rate,   row.default_sample_rate, row.default_channels,
        row.id,    value == kCopyJoinValue};
}

bool save_merge_format() {
    // The key holds one word, so for a join "copy" takes the place of the format's name, and the
    // format selected beside it is not stored.
    const std::string value = merge_output_format.join_without_reencoding
                                  ? std::string(kCopyJoinValue)
                                  : std::string(output_format(merge_output_format.format).name);
    return write_profile_string(program_settings_path(), kMergeFormatSection, kMergeFormatKey,
                                value);
}

std::optional<QRect> read_window_geometry() {
    const QStringList parts =
        q(read_profile_string(program_settings_path(), kWindowSection, "geometry"))
            .split(QLatin1Char(','));
    // split() keeps empty parts: "10,,800,600" has four and is refused at toInt(), while a missing
    // key gives too few and ends here.
    if (parts.size() != 4) return std::nullopt;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    // Only the size must be positive. A position may be negative, as on a monitor left of the main
    // one: "-1200,0,800,600" is accepted, "0,0,0,600" is not.
    if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool read_window_maximized() {
    return read_profile_string(program_settings_path(), kWindowSection, "maximized") == "1";
}

void write_window_placement(const QRect& normal_geometry, bool maximized) {
    const std::string path = program_settings_path();
    // The order must match read_window_geometry(): position, then width and height rather than the
    // far corner. Plain %1 markers write digits without locale grouping, so toInt() can read them
    // back.
    const QString geometry = QStringLiteral("%1,%2,%3,%4")
                                 .arg(normal_geometry.x())
                                 .arg(normal_geometry.y())
                                 .arg(normal_geometry.width())
                                 .arg(normal_geometry.height());
    write_profile_string(path, kWindowSection, "geometry", geometry.toStdString());
    write_profile_string(path, kWindowSection, "maximized", maximized ? "1" : "0");
}

QString read_add_folder() {
    return q(read_profile_string(program_settings_path(), "ADD", "folder"));
}

void write_add_folder(const QString& folder) {
    write_profile_string(program_settings_path(), "ADD", "folder", folder.toStdString());
}

namespace {

// Slots count from 0 in the code and from 1 in the file: 0 gives "file1", 9 gives "file10".
std::string recent_key(int i) { return "file" + std::to_string(i + 1); }

}  // namespace

QStringList read_recent_files() {
    // One Profile serves all the lookups, so the file is read once and not once per key.
    const Profile profile = Profile::read(program_settings_path());
    QStringList files;
    for (int i = 0; i < kRecentFileCount; ++i) {
        const QString file = q(profile.get("RECENT", recent_key(i)));
        // Blank slots and repeats are skipped and the list closes up: a, blank, a, b reads as a,
        // b.
        if (!file.isEmpty() && !files.contains(file)) files << file;
    }
    return files;
}

void write_recent_files(const QStringList& files) {
    const std::string path = program_settings_path();
    const Profile before = Profile::read(path);
    // Only the keys that change are written (each write replaces the file).
    for (int i = 0; i < kRecentFileCount; ++i) {
        // Slots past the end of the list get an empty value, which clears what a longer list left
        // behind; read_recent_files() skips such slots.
        const std::string value = i < files.size() ? files[i].toStdString() : std::string();
        if (before.get("RECENT", recent_key(i)) != value)
            write_profile_string(path, "RECENT", recent_key(i), value);
    }
}

void remember_recent_files(const QStringList& paths) {
    QStringList files = read_recent_files();
    for (const QString& path : paths) {
        if (path.isEmpty() || path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
            continue;
        // Removing before prepending moves a known path to the front instead of repeating it. With
        // a, b stored and c, a added, the list becomes c, a, b and then a, c, b.
        files.removeAll(path);
        files.prepend(path);
    }
    while (files.size() > kRecentFileCount) files.removeLast();
    write_recent_files(files);
}

QString language_file() { return current_language_file(); }

void set_language_file(const QString& file) { current_language_file() = file; }

QStringList language_file_names() {
    QStringList files;
    for (std::string_view f : kLanguageFiles)
        files << QString::fromUtf8(f.data(), qsizetype(f.size()));
    return files;
}

void load_language_texts(const QString& file) {
    // An empty name reads the folder itself, which gives every text empty.
    load_language_path(program_language_path(file.toStdString()));
}

QString text(const LanguageKey& key) { return q(language_text(key)); }

QString resolve_program_url(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) return {};
    // At least two characters must stand before the colon, so a drive letter such as "C:" is not
    // taken for a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(trimmed).hasMatch()) return trimmed;
    if (QDir::isAbsolutePath(trimmed)) return QDir::cleanPath(trimmed);
    return QDir::cleanPath(module_folder() + QLatin1Char('/') + trimmed);
}

}  // namespace tonvale::app
