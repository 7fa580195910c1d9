#!/usr/bin/env bash
# Longest gap between two ticks of timer 1 while the window merges 10 minutes
# of audio (three inputs: MP3 44.1 kHz stereo, WAV 48 kHz mono, FLAC
# 22.05 kHz) in the real main window, with the progress window shown under
# Xvfb. Target: no more
# than 100 ms beyond the 500 ms period. Also saves a screenshot of the
# progress window during the merge (bench/work/progress_window.png) and one
# of the encode settings dialog (bench/work/encode_settings.png).
#
#   cmake --build build --target launch_timer_gaps tonvale_runtime_files
#   bench/launch_timer_gaps.sh
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/inputs.sh"
BIN=${TONVALE_BIN:-$BENCH_DIR/../build/bin}
HARNESS=$BIN/launch_timer_gaps
[[ -x "$HARNESS" ]] || { echo "build launch_timer_gaps first: $HARNESS" >&2; exit 1; }

# GAPS_MINUTES: minutes of audio in the merge (default 10), split 4:3:3.
minutes=${GAPS_MINUTES:-10}
a_s=$((minutes * 24)) b_s=$((minutes * 18))
a=$WORK/gaps_a_${a_s}s.mp3 b=$WORK/gaps_b_${b_s}s.wav c=$WORK/gaps_c_${b_s}s.flac
make_once "$a" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$a_s" \
    -ac 2 -c:a libmp3lame -b:a 192k
make_once "$b" -f lavfi -i "sine=frequency=550:sample_rate=48000:duration=$b_s" -ac 1
make_once "$c" -f lavfi -i "sine=frequency=660:sample_rate=22050:duration=$b_s" -ac 2

out=$(mktemp -d "$WORK/gaps_out.XXXXXX")
trap 'rm -rf "$out"' EXIT
run=("$HARNESS" --window "$out" "$a" "$b" "$c"
     --shot "$WORK/progress_window.png" --settings-shot "$WORK/encode_settings.png")
if [[ -n "${DISPLAY:-}" ]]; then
    "${run[@]}"
elif command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
else
    QT_QPA_PLATFORM=offscreen "${run[@]}"
fi 2> >(grep -v -e '^\[' -e 'Input #' -e 'Output #' -e 'Stream #' -e 'Metadata' -e 'encoder  ' \
            -e 'Duration' >&2)
