#!/usr/bin/env bash
# Builds and runs the waveform measurements against the FFmpeg command line.
# Usage: bench/waveform_bench.sh [--zoom] [BUILD_DIR]   (default: build)
#   --zoom: only the event loop's longest gap while zooming and dragging
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=()
if [[ ${1:-} == --zoom ]]; then
    mode=(--zoom)
    shift
fi
build=${1:-$root/build}
[[ -f $build/build.ninja || -f $build/Makefile ]] || cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target waveform_bench -j 2
mkdir -p "$build/bench-data"
exec "$build/bin/waveform_bench" "${mode[@]}" "$build/bench-data"
