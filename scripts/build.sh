#!/usr/bin/env bash
# Configures and builds into ./build (or $TONVALE_BUILD_DIR). Extra arguments go to cmake.
# $TONVALE_BUILD_TARGETS (space-separated) builds only those targets, e.g.
# "programs" for the programs and their data without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TONVALE_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
targets=()
if [[ "${TONVALE_BUILD_TARGETS:-}" != "" ]]; then
  read -r -a names <<<"$TONVALE_BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$build_dir" "${targets[@]}"
