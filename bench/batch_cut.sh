#!/usr/bin/env bash
# Batch cut: the same stretch (5 s to 15 s) cut from 200 short MP3s, by one
# tonvale-cli run over all files against 200 runs of ffmpeg -c copy, in one
# run. Prints the times and the ratio ours / FFmpeg (target <= 0.1).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

DIR="$WORK/batch_cut"
OUT="$WORK/batch_cut_out"
mkdir -p "$DIR" "$OUT"
# Four 30-second MP3s of different tones, copied to 200 names.
bases=()
for freq in 220 330 440 550; do
    base="$DIR/base-$freq.mp3"
    make_once "$base" -f lavfi -i "sine=frequency=$freq:sample_rate=44100:duration=30" -ac 2 \
        -b:a 192k
    bases+=("$base")
done
files=()
for ((i = 0; i < 200; i++)); do
    f="$DIR/song$i.mp3"
    [[ -s "$f" ]] || cp "${bases[i % ${#bases[@]}]}" "$f"
    files+=("$f")
done

reset() { rm -rf "$OUT"; mkdir -p "$OUT"; }
ffmpeg_each() {
    for f in "${files[@]}"; do
        ffmpeg -hide_banner -loglevel error -nostdin -y -ss 5 -t 10 -i "$f" -c copy \
            "$OUT/$(basename "$f")"
    done
}
files_list=$(printf '%q ' "${files[@]}")

measure batch_ours -- "$CLI" cut "${files[@]}" -s 5 -e 15 -o "$OUT" -q
count=$(find "$OUT" -name '*.mp3' | wc -l)
[[ $count -eq 200 ]] || { echo "tonvale-cli wrote $count clips, not 200" >&2; exit 1; }
measure batch_ffmpeg -- bash -c "OUT=$(printf '%q' "$OUT"); files=($files_list); \
$(declare -f ffmpeg_each); ffmpeg_each"
reset

table_head 44
table_row "cut 10 s from 200 MP3s (one run vs 200 runs)" batch
echo "target: wall ratio <= 0.1"
