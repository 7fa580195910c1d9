# Shared by the bench scripts: where things are, and timing with peak memory.
# Sourced, not run.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/inputs.sh"
CLI=${TONVALE_CLI:-$BENCH_DIR/../build/bin/tonvale-cli}
RUNS=${BENCH_RUNS:-3}

[[ -x "$CLI" ]] || { echo "build tonvale-cli first (or set TONVALE_CLI): $CLI" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }

# measure NAME -- command...: runs the command RUNS times (after reset, a
# function the caller may define to clear outputs) and sets SECONDS_<NAME>
# to the median wall time, CPU_<NAME> to the median processor time (user +
# system, steadier than wall time on a busy machine) and KIB_<NAME> to the
# largest peak resident memory (KiB).
measure() {
    local name=$1; shift; [[ $1 == -- ]] && shift
    local times=() cpus=() peak=0 i line
    for ((i = 0; i < RUNS; i++)); do
        declare -F reset >/dev/null && reset
        local start_ns end_ns
        start_ns=$(date +%s%N)
        /usr/bin/time -f '%U %S %M' -o "$WORK/.time" "$@" >/dev/null 2>"$WORK/.stderr" ||
            { echo "failed: $* ($(tail -1 "$WORK/.stderr"))" >&2; exit 1; }
        end_ns=$(date +%s%N)
        line=$(tail -1 "$WORK/.time")
        read -r user sys kib <<<"$line"
        # time's own wall clock counts in hundredths: too coarse for a job of
        # a tenth of a second.
        times+=("$(awk -v a="$start_ns" -v b="$end_ns" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
        cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')")
        (( kib > peak )) && peak=$kib
    done
    printf -v "SECONDS_$name" '%s' "$(median "${times[@]}")"
    printf -v "CPU_$name" '%s' "$(median "${cpus[@]}")"
    printf -v "KIB_$name" '%s' "$peak"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The results table: table_head WIDTH prints its heading (WIDTH: the width
# of the job column); table_row LABEL KEY prints measure's KEY_ours against
# KEY_ffmpeg: wall time, processor time, their ratios and peak memory.
table_head() {
    TABLE_FMT="%-${1}s %7s %7s %6s | %7s %7s %6s | %8s %8s\n"
    printf "$TABLE_FMT" job "ours s" "ff s" ratio "ours cpu" "ff cpu" ratio "ours MiB" "ff MiB"
}
table_row() {
    local label=$1 key=$2 s_ours s_ff c_ours c_ff k_ours k_ff
    s_ours=SECONDS_${key}_ours s_ff=SECONDS_${key}_ffmpeg k_ours=KIB_${key}_ours k_ff=KIB_${key}_ffmpeg
    c_ours=CPU_${key}_ours c_ff=CPU_${key}_ffmpeg
    printf "$TABLE_FMT" "$label" "${!s_ours}" "${!s_ff}" "$(ratio "${!s_ours}" "${!s_ff}")" \
        "${!c_ours}" "${!c_ff}" "$(ratio "${!c_ours}" "${!c_ff}")" "$(mib "${!k_ours}")" "$(mib "${!k_ff}")"
}

# floor_copy NAME INPUT BYTES: the floor of a copy job writing BYTES taken
# from INPUT (from 25 minutes into an hour, as the cut benches cut): dd
# reading and writing the same bytes, flushed to disk as our outputs are.
# Sets SECONDS_<NAME> and CPU_<NAME> as measure does.
floor_copy() {
    local name=$1 input=$2 bytes=$3 skip
    skip=$(($(stat -c %s "$input") * 25 / 60))
    measure "$name" -- dd if="$input" of="$WORK/.floor" bs=1M iflag=skip_bytes,count_bytes \
        skip="$skip" count="$bytes" conv=fdatasync status=none
    rm -f "$WORK/.floor"
}
floor_row() {
    local label=$1 key=$2 s c
    s=SECONDS_${key}_floor c=CPU_${key}_floor
    printf "$TABLE_FMT" "$label" "${!s}" "" "" "${!c}" "" "" "" ""
}
