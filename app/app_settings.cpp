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

QString& current_language_file() {
    static QString file;
    return file;
}

}  // namespace

QString module_folder() { return q(program_folder()); }

bool read_open_folder_when_done() {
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
    const OutputFormatInfo& row = format ? *format : output_format(kDefaultOutputFormat);
    // Only the format is kept: its settings start from the row's defaults.
    merge_output_format = OutputFormat{
        row.label, row.default_bit_rate,   row.default_sample_rate, row.default_channels,
        row.id,    value == kCopyJoinValue};
}

bool save_merge_format() {
    const std::string value = merge_output_format.join_without_reencoding
                                  ? std::string(kCopyJoinValue)
                                  : std::string(output_format(merge_output_format.format).name);
    return write_profile_string(program_settings_path(), kMergeFormatSection, kMergeFormatKey,
                                value);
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
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(trimmed).hasMatch()) return trimmed;
    if (QDir::isAbsolutePath(trimmed)) return QDir::cleanPath(trimmed);
    return QDir::cleanPath(module_folder() + QLatin1Char('/') + trimmed);
}

}  // namespace tonvale::app
