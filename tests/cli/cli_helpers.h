#pragma once
// What the command-line tests share: running the built tonvale-cli as a
// separate process, as a user would, and reading what it printed.

#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace tonvale::test {

// Runs tonvale-cli with `args` (no shell) and collects its exit status and
// output; gives up after `timeout_s` seconds.
inline CommandResult cli(std::vector<std::string> args, double timeout_s = 60.0) {
    args.insert(args.begin(), built_program("tonvale-cli"));
    return run_command(args, timeout_s);
}

// The lines of `text`, each without its "\n"; a last line without one is
// left out (every line the program prints ends with one).
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        out.push_back(text.substr(from, nl - from));
    return out;
}

// `s` without the line ends at its end.
inline std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace tonvale::test
