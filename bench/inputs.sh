# Shared by the bench scripts: the work folder and inputs made once with the
# FFmpeg command line. Sourced, not run.
set -euo pipefail

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=${BENCH_WORK:-$BENCH_DIR/work}
mkdir -p "$WORK"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# make_once FILE ffmpeg-args...: makes FILE with ffmpeg unless it is there.
make_once() {
    local out=$1; shift
    [[ -s "$out" ]] && return 0
    echo "making $(basename "$out") ..." >&2
    ff "$@" "$out.tmp.${out##*.}" && mv "$out.tmp.${out##*.}" "$out"
}
