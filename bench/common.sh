# Shared by the bench scripts: where things are, and timing with peak memory.
# Sourced, not run.
set -euo pipefail

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=${BENCH_WORK:-$BENCH_DIR/work}
CLI=${TONVALE_CLI:-$BENCH_DIR/../build/bin/tonvale-cli}
RUNS=${BENCH_RUNS:-3}
mkdir -p "$WORK"

[[ -x "$CLI" ]] || { echo "build tonvale-cli first (or set TONVALE_CLI): $CLI" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# make_once FILE ffmpeg-args...: makes FILE with ffmpeg unless it is there.
make_once() {
    local out=$1; shift
    [[ -s "$out" ]] && return 0
    echo "making $(basename "$out") ..." >&2
    ff "$@" "$out.tmp.${out##*.}" && mv "$out.tmp.${out##*.}" "$out"
}

# measure NAME -- command...: runs the command RUNS times (after RESET, a
# function the caller may define to clear outputs) and sets
# SECONDS_<NAME> to the median wall time and KIB_<NAME> to the largest peak
# resident memory (KiB).
measure() {
    local name=$1; shift; [[ $1 == -- ]] && shift
    local times=() peak=0 i line
    for ((i = 0; i < RUNS; i++)); do
        declare -F reset >/dev/null && reset
        line=$( { /usr/bin/time -f '%e %M' "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -1 )
        times+=("${line% *}")
        (( ${line#* } > peak )) && peak=${line#* }
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    printf -v "SECONDS_$name" '%s' "$median"
    printf -v "KIB_$name" '%s' "$peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
