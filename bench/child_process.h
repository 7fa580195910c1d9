#pragma once
// Running other programs from the measuring programs, without a shell: the
// arguments go to the program as they are.

#include <string>
#include <vector>

namespace tonvale::bench {

// Runs argv[0] (looked up on PATH when it has no slash) and waits for it.
// Returns its exit status, or -1 when it did not exit normally. When `cpu_s`
// is given it receives the child's CPU seconds (user + system).
int run(const std::vector<std::string>& argv, double* cpu_s = nullptr);

// Runs argv[0] as run() does and returns what it wrote to its standard output.
std::string run_capture(const std::vector<std::string>& argv);

// "ffmpeg -hide_banner -loglevel error -nostdin -y ARGS..."; true when it
// succeeded.
bool ffmpeg(std::vector<std::string> args);

}  // namespace tonvale::bench
