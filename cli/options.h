#pragma once
// Reading option values the same way in every command, and the quiet switch.
// Each refusal is one line on stderr naming the option and the text given.

#include <optional>
#include <string>

namespace tonvale::cli {

// -q: nothing on stderr but errors (no progress, notices or warnings).
void set_quiet(bool quiet);
bool quiet();

// Whether a job's progress line may be shown on a terminal (off while the
// jobs of a batch run side by side). On unless turned off.
void set_progress_shown(bool shown);
bool progress_shown();

// "tonvale-cli: TEXT" on stderr, unless quiet.
void notice(const std::string& text);

// fflush(stdout), keeping the cause of the first failure for
// stdout_error(). Any thread.
void flush_stdout();
// The errno of the first failed flush_stdout(), or 0.
int stdout_error();

// A clip point (see engine/time/user_time.h); nullopt after a refusal.
std::optional<int> time_option(const char* option, const std::string& text);

// A whole positive number, as "44100", "128k", "44.1k" or "1M"; nullopt
// after a refusal.
std::optional<int> count_option(const char* option, const std::string& text);

// What the program prints for `--version` (it asks tonvale-play for SDL's).
std::string version_text();

// The folder of the running executable, from the kernel (never from PATH or
// argv[0], which the caller controls). Empty when it cannot be read.
std::string program_folder();

}  // namespace tonvale::cli
