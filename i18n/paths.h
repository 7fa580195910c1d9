#pragma once
// Where the program's own files lie. Paths are UTF-8 with "/" separators and
// no trailing "/". Every function computes its answer anew at each call.

#include <string>

namespace tonvale {

// The folder of the running executable (from /proc/self/exe), without a
// trailing "/"; "" when the executable lies in "/" or cannot be found.
std::string module_folder();

// Where the shipped setting.ini, "languages" and "help" lie: the installed
// data folder relative to the executable (bin/../share/tonvale) when it
// exists, otherwise module_folder() itself (the build folder). Relative, so
// an installed tree still works after it is moved.
std::string data_folder();

// The user's own folder for this program's settings:
// $XDG_CONFIG_HOME/tonvale, or $HOME/.config/tonvale when XDG_CONFIG_HOME is
// unset, empty or relative; "" when neither can be found.
std::string user_config_folder();

// setting.ini beside the executable when that folder can be written;
// otherwise, and always for an installed program (which never writes into its
// installation), the one in user_config_folder(), created on first use as a
// copy of the shipped one in data_folder(). When the user's copy can be
// neither found nor made, the shipped file: it is still read, and writes to
// it fail without harm.
std::string settings_path();

// The rule of settings_path() over given folders, for callers and tests that
// choose them. May create `config_folder` (and its parents) and the copy.
std::string choose_settings_path(const std::string& exe_folder, const std::string& config_folder);

// The user's setting.ini in `config_folder`, seeded from the one shipped in
// `shipped_folder`; the rule of settings_path() for an installed program.
std::string user_settings_path(const std::string& shipped_folder, const std::string& config_folder);

}  // namespace tonvale
