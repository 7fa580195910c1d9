#pragma once
// Included by each robustness test program's .cpp file (and by no header):
// the names those programs use unqualified, and the fixture helpers they
// share. tests/support/fixtures.h has eventually(), the hang guard for waits
// on the player's and the worker's threads.

#include <filesystem>

#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;
using test::eventually;
using test::fixture;
using test::tone_args;
