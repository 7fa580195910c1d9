#!/usr/bin/env bash
# Longest gap between two ticks of timer 1 while the window merges 10 minutes
# of audio (three inputs: MP3 44.1 kHz stereo, WAV 48 kHz mono, FLAC
# 22.05 kHz), with the progress window shown under Xvfb. Target: no more
# than 100 ms beyond the 500 ms period. Also saves a screenshot of the
# progress window during the merge (bench/work/progress_window.png) and one
# of the encode settings dialog (bench/work/encode_settings.png).
#
#   cmake --build build --target launch_timer_gaps tonvale_runtime_files
#   bench/launch_timer_gaps.sh
set -euo pipefail

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=${BENCH_WORK:-$BENCH_DIR/work}
BIN=${TONVALE_BIN:-$BENCH_DIR/../build/bin}
HARNESS=$BIN/launch_timer_gaps
mkdir -p "$WORK"
[[ -x "$HARNESS" ]] || { echo "build launch_timer_gaps first: $HARNESS" >&2; exit 1; }

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
make_once() {
    local out=$1; shift
    [[ -s "$out" ]] && return 0
    echo "making $(basename "$out") ..." >&2
    ff "$@" "$out.tmp.${out##*.}" && mv "$out.tmp.${out##*.}" "$out"
}

make_once "$WORK/gaps_a.mp3" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=240" \
    -ac 2 -c:a libmp3lame -b:a 192k
make_once "$WORK/gaps_b.wav" -f lavfi -i "sine=frequency=550:sample_rate=48000:duration=180" -ac 1
make_once "$WORK/gaps_c.flac" -f lavfi -i "sine=frequency=660:sample_rate=22050:duration=180" -ac 2

out=$(mktemp -d "$WORK/gaps_out.XXXXXX")
trap 'rm -rf "$out"' EXIT
run=("$HARNESS" "$out" "$WORK/gaps_a.mp3" "$WORK/gaps_b.wav" "$WORK/gaps_c.flac"
     --shot "$WORK/progress_window.png" --settings-shot "$WORK/encode_settings.png")
if [[ -n "${DISPLAY:-}" ]]; then
    "${run[@]}"
elif command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
else
    QT_QPA_PLATFORM=offscreen "${run[@]}"
fi 2> >(grep -v -e '^\[' -e 'Input #' -e 'Output #' -e 'Stream #' -e 'Metadata' -e 'encoder  ' \
            -e 'Duration' >&2)
