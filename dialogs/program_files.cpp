/*
 * Builds the paths of the settings and language files, from the override folder when one is set
 * and from the default locations otherwise.
 */
#include "dialogs/program_files.h"

#include "i18n/paths.h"

namespace tonvale {

namespace {

// Created at first use, so it is ready however early the first call comes.
std::string& override_folder() {
    static std::string folder;
    return folder;
}

}  // namespace

void set_program_files_folder(const std::string& folder) { override_folder() = folder; }

std::string program_settings_path() {
    return override_folder().empty() ? settings_path() : override_folder() + "/setting.ini";
}

std::string program_folder() {
    return override_folder().empty() ? data_folder() : override_folder();
}

std::string program_language_path(const std::string& file_name) {
    return program_folder() + "/languages/" + file_name;
}

}  // namespace tonvale
