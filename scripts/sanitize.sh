#!/usr/bin/env bash
# Sanitizer runs:
#  1. the whole test suite built with AddressSanitizer + UndefinedBehaviorSanitizer
#     (leaks included), in its own build folder;
#  2. the tests that run the player's and the conversion worker's threads built
#     with ThreadSanitizer.
# Each tree builds only what its run uses: the AddressSanitizer tree the test
# programs and the programs they run (target tonvale_tests, not the tools),
# the ThreadSanitizer tree only the thread tests' files (TONVALE_TESTS_MATCHING)
# and what they link.
# Any report fails the run. Suppressions, each one explained, are in
# tests/robustness/sanitizers/.
#
# Environment: TONVALE_ASAN_BUILD_DIR (default build-asan),
# TONVALE_TSAN_BUILD_DIR (default build-tsan), TONVALE_SANITIZE_ONLY=asan|tsan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
supp=$PWD/tests/robustness/sanitizers
jobs=2
# Sanitized trees are built at -O1 with line tables only: the sanitizers'
# usual choice, with file and line in every report, and much quicker to
# build than -O2 with full debug information.
light_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
only=${TONVALE_SANITIZE_ONLY:-}

# Test files that drive the player's or the worker's threads (ctest names
# each case "<file's name>.<suite>.<case>", e.g. engine_conversion_worker_test.*).
thread_tests_regex='^(player_|engine_.*(worker|conversion_run|convert|cut|merge)|robust_fault)'

if [[ "$only" != tsan ]]; then
  build=${TONVALE_ASAN_BUILD_DIR:-build-asan}
  start=$SECONDS
  cmake -S . -B "$build" -G Ninja "${light_flags[@]}" -DTONVALE_WERROR=ON \
    -DTONVALE_SANITIZE=address,undefined >/dev/null
  cmake --build "$build" -j$jobs --target tonvale_tests
  echo "asan+ubsan build: $((SECONDS - start)) s"
  start=$SECONDS
  (
    cd "$build"
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
    # Sanitized code runs a few times slower: give every test more time.
    ctest --output-on-failure --no-tests=error -j$jobs --timeout 600
  )
  echo "asan+ubsan tests: $((SECONDS - start)) s"
fi

if [[ "$only" != asan ]]; then
  build=${TONVALE_TSAN_BUILD_DIR:-build-tsan}
  start=$SECONDS
  # Only the thread tests' files go into the test programs, and only those
  # programs and what their tests run are built.
  cmake -S . -B "$build" -G Ninja "${light_flags[@]}" -DTONVALE_WERROR=ON -DTONVALE_SANITIZE=thread \
    -DTONVALE_BUILD_GUI=ON \
    "-DTONVALE_TESTS_MATCHING=$thread_tests_regex" >/dev/null
  cmake --build "$build" -j$jobs --target tonvale_test_programs
  echo "tsan build: $((SECONDS - start)) s"
  start=$SECONDS
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
  (
    cd "$build"
    ctest --output-on-failure --no-tests=error -j$jobs --timeout 600 -R "$thread_tests_regex"
  )
  echo "tsan tests: $((SECONDS - start)) s"
fi
