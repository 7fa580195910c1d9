#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and UBSan) and runs
# each one briefly from its seed corpus, so they keep building and the seeds
# keep passing. A finding fails the script and leaves its input in
# $TONVALE_FUZZ_BUILD_DIR/findings/<target>/.
#
# The mutation sequence starts from a fixed seed, so a finding here shows up
# again on the next run with the same seed; TONVALE_FUZZ_SEED=0 explores with
# a fresh random seed each run (for longer hunts by hand).
#
# Environment: TONVALE_FUZZ_SECONDS (per harness, default 20),
# TONVALE_FUZZ_BUILD_DIR (default build-fuzz), TONVALE_FUZZ_ONLY (one target),
# TONVALE_FUZZ_SEED (default 1; 0 for random).
set -euo pipefail
cd "$(dirname "$0")/.."
TONVALE_EXTRA_PACKAGES="clang libclang-rt-14-dev" scripts/install-deps.sh

build=${TONVALE_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${TONVALE_FUZZ_SECONDS:-20}
seed=${TONVALE_FUZZ_SEED:-1}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  -DTONVALE_FUZZ=ON -DTONVALE_SANITIZE=address,undefined \
  -DTONVALE_BUILD_GUI=OFF -DTONVALE_BUILD_TESTS=OFF >/dev/null
targets=()
for f in fuzz/targets/*_target.cpp; do
  t=$(basename "$f" _target.cpp)
  [[ -n "${TONVALE_FUZZ_ONLY:-}" && "$t" != "$TONVALE_FUZZ_ONLY" ]] && continue
  targets+=("$t")
done
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
# A target whose library has not landed yet is not configured: build what is.
available=()
for t in "${build_targets[@]}"; do
  if ninja -C "$build" -t query "$t" >/dev/null 2>&1; then available+=("$t"); fi
done
cmake --build "$build" -j2 --target "${available[@]}"

seeds="$build/seeds"
rm -rf "$seeds"
fuzz/make-seeds.sh "$seeds"

# The leaks proven to be outside this program (libcue's parser losing the
# disc it was building on a syntax error) are suppressed as in sanitize.sh.
export LSAN_OPTIONS="suppressions=$PWD/tests/robustness/sanitizers/lsan.supp:print_suppressions=0"

status=0
for exe in "${available[@]}"; do
  t=${exe#fuzz_}
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz-$t.log"
  # -timeout: one input taking longer is a hang, and a finding.
  if "$build/fuzz/bin/$exe" -max_total_time="$seconds" -seed="$seed" -timeout=15 -rss_limit_mb=2048 \
      -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1 \
      "$corpus" "$seeds/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz $t: ${runs:-?} inputs in ${seconds}s, no finding"
  else
    echo "fuzz $t: FINDING (log $log, inputs in $findings)"
    tail -40 "$log"
    status=1
  fi
done
exit $status
