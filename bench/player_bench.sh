#!/usr/bin/env bash
# Benchmarks of the preview player. Builds the bench program, makes its inputs
# with the FFmpeg command line, and prints the figures: start-up and seek
# latency, CPU while playing a 192 kbit/s MP3 (beside the FFmpeg command line
# decoding the same file at real-time pace, with the ratio), and resident
# memory for short and long files.
# Usage: bench/player_bench.sh [build-dir]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
cmake --build "$build" --target player_bench -j2 >/dev/null
bench=$build/bench/player_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

echo "# making inputs in $work"
ff -f lavfi -i "anoisesrc=d=60:c=pink:a=0.3:r=44100" -f lavfi -i "sine=f=440:d=60:r=44100" \
   -filter_complex amix=inputs=2 -ac 2 -c:a libmp3lame -b:a 192k "$work/1min.mp3"
ff -stream_loop 29 -i "$work/1min.mp3" -c copy "$work/30min.mp3"
ff -f lavfi -i "sine=f=440:d=60:r=44100" -ac 2 "$work/1min.wav"
ff -stream_loop 9 -i "$work/1min.wav" -c copy "$work/10min.wav"

echo "# latency (median/max/mean over 10 runs)"
"$bench" latency "$work/1min.mp3" 10
"$bench" seek "$work/1min.mp3" 10
echo "# seeks in a 30-minute MP3 (to 70 % and back to 20 %)"
"$bench" seek "$work/30min.mp3" 10

echo "# CPU while playing 10 s of a 192 kbit/s MP3"
"$bench" cpu "$work/1min.mp3" 10 | tee "$work/cpu.txt"
/usr/bin/time -f "%U %S %e" -o "$work/ff.txt" \
  ffmpeg -hide_banner -loglevel error -nostdin -re -t 10 -i "$work/1min.mp3" -f null - 
read -r fu fs fe <"$work/ff.txt"
ours=$(awk '/^cpu_seconds/{print $2}' "$work/cpu.txt")
awk -v u="$fu" -v s="$fs" -v e="$fe" -v o="$ours" 'BEGIN {
  c = u + s; printf "ffmpeg_cli_realtime_decode_cpu %.2f %%_of_a_core\n", 100 * c / e;
  if (c > 0) printf "ratio_player_to_ffmpeg_cpu %.2f\n", o / c }'

echo "# memory (resident growth while playing 3 s, then paused 2 s)"
for f in 1min.mp3 30min.mp3 1min.wav 10min.wav; do
  echo "## $f"
  "$bench" memory "$work/$f" 3
done
