#!/usr/bin/env bash
# Copy cut and split of Ogg Opus, Ogg Vorbis and AAC in .m4a: tonvale-cli
# against the FFmpeg command line's "-c copy" on the same inputs, in one run.
# Prints wall time (median of BENCH_RUNS), peak memory and the ratios
# ours / FFmpeg. Our clips are exact (pre-roll, pre-skip, granule
# positions, edit list); FFmpeg's keep whole packets from its seek.
#   (a) 10 minutes copied from the middle of a 1-hour file
#   (b) the same file split into 12 parts of 5 minutes, against 12 runs of
#       "ffmpeg -ss ... -t ... -c copy", one per part
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

make_once "$WORK/hour.opus" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3600" \
    -ac 2 -c:a libopus -b:a 96k
make_once "$WORK/hour.ogg" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3600" \
    -ac 2 -c:a libvorbis -q:a 4
make_once "$WORK/hour.m4a" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3600" \
    -ac 2 -c:a aac -b:a 128k

OUT="$WORK/out"
reset() { rm -rf "$OUT"; mkdir -p "$OUT"; }

ffmpeg_parts() {
    local k
    for ((k = 0; k < 12; k++)); do
        ffmpeg -hide_banner -loglevel error -nostdin -y -ss $((k * 300)) -i "$IN" \
            -t 300 -c copy "$OUT/part$k.${IN##*.}"
    done
}

for ext in opus ogg m4a; do
    in="$WORK/hour.$ext"
    measure "cut_${ext}_ours" -- "$CLI" cut "$in" --start 00:25:00.000 --end 00:35:00.000 \
        --out "$OUT" -q
    measure "cut_${ext}_ffmpeg" -- ffmpeg -hide_banner -loglevel error -nostdin -y -ss 1500 \
        -i "$in" -t 600 -c copy "$OUT/hour.$ext"
    measure "split_${ext}_ours" -- "$CLI" split "$in" --every 5:00 --out "$OUT" -q
    measure "split_${ext}_ffmpeg" -- bash -c "$(declare -f ffmpeg_parts); IN='$in' OUT='$OUT' ffmpeg_parts"
done
reset

table_head 36
table_row "copy cut 10 min of 1-hour Opus" cut_opus
table_row "copy cut 10 min of 1-hour Vorbis" cut_ogg
table_row "copy cut 10 min of 1-hour m4a" cut_m4a
table_row "split 1-hour Opus into 12" split_opus
table_row "split 1-hour Vorbis into 12" split_ogg
table_row "split 1-hour m4a into 12" split_m4a
echo "targets: copy cut ratio <= 0.7, split ratio <= 0.2 (against 12 ffmpeg copies)"
