#pragma once
// Where the window program finds setting.ini and its language files:
// settings_path() and data_folder()/languages unless a folder was given
// (tests give each process a folder of its own). UI thread only.

#include <string>

namespace tonvale {

// Makes `folder` hold setting.ini and languages/ for this process; an empty
// folder restores the defaults.
void set_program_files_folder(const std::string& folder);

// The settings file in use.
std::string program_settings_path();
// The program's folder: where languages/ and help/ lie.
std::string program_folder();
// The language file `file_name` in program_folder()/languages.
std::string program_language_path(const std::string& file_name);

}  // namespace tonvale
