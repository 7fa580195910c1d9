#include "app/app_settings.h"

#include "i18n/language.h"
#include "i18n/paths.h"
#include "i18n/settings.h"

namespace tonvale::app {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString& current_language_file() {
    static QString file;
    return file;
}

}  // namespace

QString module_folder() {
    return q(tonvale::module_folder());
}

bool read_open_folder_when_done() {
    return tonvale::read_open_folder_when_done();
}

QStringList read_language_names() {
    QStringList names;
    for (const std::string& n : tonvale::read_language_names()) names << q(n);
    return names;
}

QString read_language_file() {
    return q(read_language_file_name());
}

void write_language_file(const QString& file) {
    write_language_file_name(file.toStdString());
}

QString read_output_folder() {
    return q(tonvale::read_output_folder());
}

void write_output_folder(const QString& folder) {
    tonvale::write_output_folder(folder.toStdString());
}

QString language_file() {
    return current_language_file();
}

void set_language_file(const QString& file) {
    current_language_file() = file;
}

QStringList language_file_names() {
    QStringList files;
    for (std::string_view f : kLanguageFiles) files << QString::fromUtf8(f.data(), qsizetype(f.size()));
    return files;
}

void load_language_texts(const QString& file) {
    tonvale::load_language(file.toStdString());
}

QString text(const char* section, const char* key) {
    return q(language_text(section, key));
}

}  // namespace tonvale::app
