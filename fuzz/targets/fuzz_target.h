#pragma once
// One fuzz target: takes the fuzzer's bytes, drives one part of the program
// with them and returns what went wrong. The same functions run under
// libFuzzer (fuzz/fuzz_*.cpp) and in the test that replays the kept inputs
// (tests/robustness), so every input the fuzzer found stays a test.
//
// A target returns an empty string when the program behaved, or a
// description of the broken promise (a crash or a leak shows itself through
// the sanitizers instead). Targets are called from one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tonvale::fuzz {

std::string probe_target(const std::uint8_t* data, std::size_t size);
std::string time_code_target(const std::uint8_t* data, std::size_t size);
std::string convert_target(const std::uint8_t* data, std::size_t size);
std::string ini_target(const std::uint8_t* data, std::size_t size);
std::string rate_text_target(const std::uint8_t* data, std::size_t size);
std::string cue_sheet_target(const std::uint8_t* data, std::size_t size);

// A file under a private temporary folder of this process, named `name`
// (the folder is made on first use and emptied when the process ends).
std::string scratch_path(const std::string& name);

// Writes `size` bytes to `path`, replacing it. False when it could not.
bool write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size);

// Input file extensions a target chooses from with one byte of the input.
const char* extension_for(std::uint8_t selector);

}  // namespace tonvale::fuzz
