#!/usr/bin/env bash
# Probe: 200 generated files of mixed formats, tonvale-cli probe against
# ffprobe, in one run. Two comparisons: one tonvale-cli run over all files
# (how the command is meant to be used) and one run per file (like for like
# with ffprobe, which takes one file per run). Prints the ratios ours / ffprobe.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

DIR="$WORK/probe"
mkdir -p "$DIR"
formats=(mp3 flac wav ogg m4a)
durations=(7 95)
bases=()
for ext in "${formats[@]}"; do
    for d in "${durations[@]}"; do
        base="$DIR/base-$d.$ext"
        make_once "$base" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$d" -ac 2
        bases+=("$base")
    done
done
files=()
for ((i = 0; i < 200; i++)); do
    f="$DIR/file$i.${bases[i % ${#bases[@]}]##*.}"
    [[ -s "$f" ]] || cp "${bases[i % ${#bases[@]}]}" "$f"
    files+=("$f")
done

probe_each() { for f in "${files[@]}"; do "$CLI" probe "$f"; done; }
ffprobe_each() {
    for f in "${files[@]}"; do ffprobe -v error -show_entries format=duration -of csv=p=0 "$f"; done
}
export -f probe_each ffprobe_each
export CLI
files_list=$(printf '%q ' "${files[@]}")

measure all_ours -- "$CLI" probe "${files[@]}"
measure each_ours -- bash -c "files=($files_list); $(declare -f probe_each); probe_each"
measure each_ffprobe -- bash -c "files=($files_list); $(declare -f ffprobe_each); ffprobe_each"

printf '%-44s %9s %7s\n' "200 files" seconds "ratio"
printf '%-44s %9s %7s\n' "ffprobe, one run per file" "$SECONDS_each_ffprobe" "1.00"
printf '%-44s %9s %7s\n' "tonvale-cli probe, one run per file" "$SECONDS_each_ours" \
    "$(ratio "$SECONDS_each_ours" "$SECONDS_each_ffprobe")"
printf '%-44s %9s %7s\n' "tonvale-cli probe, one run over all files" "$SECONDS_all_ours" \
    "$(ratio "$SECONDS_all_ours" "$SECONDS_each_ffprobe")"
echo "target: ratio <= 1.0"
