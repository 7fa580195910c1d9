#!/usr/bin/env bash
# Removing one minute from the middle of a 1-hour file without re-encoding:
# tonvale-cli cut --remove against the FFmpeg command line's fastest
# lossless way (two -c copy cuts, then its concat demuxer with -c copy), on
# the same inputs in one run. Prints wall and processor time (median of
# BENCH_RUNS), peak memory and the ratios ours / FFmpeg, and the floor: dd
# reading and writing as many bytes as our output holds, flushed to disk as
# our outputs are.
#   1-hour 192 kbit/s MP3 (44.1 kHz stereo) and 1-hour FLAC (44.1 kHz
#   stereo, 16 bits, pink noise: about 870 kbit/s), the minute from
#   25:00.010 to 26:00.010 (edges inside frames).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

make_once "$WORK/hour.mp3" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3600" \
    -ac 2 -c:a libmp3lame -b:a 192k
make_once "$WORK/hour.flac" -f lavfi -i "anoisesrc=c=pink:r=44100:a=0.3:duration=3600" \
    -ac 2 -c:a flac -sample_fmt s16

OUT="$WORK/out"
reset() { rm -rf "$OUT"; mkdir -p "$OUT"; }

# FFmpeg's way: the part before the minute, the part after it, joined.
ffmpeg_remove() {
    local in=$1 ext=${1##*.}
    ff -t 1500.01 -i "$in" -c copy "$OUT/a.$ext"
    ff -ss 1560.01 -i "$in" -c copy "$OUT/b.$ext"
    printf "file '%s'\nfile '%s'\n" "$OUT/a.$ext" "$OUT/b.$ext" >"$OUT/list.txt"
    ff -f concat -safe 0 -i "$OUT/list.txt" -c copy "$OUT/joined.$ext"
}
export -f ffmpeg_remove ff
export OUT

for ext in mp3 flac; do
    measure "${ext}_ours" -- "$CLI" cut "$WORK/hour.$ext" --remove 25:00.010-26:00.010 --out "$OUT"
    bytes=$(stat -c %s "$OUT"/hour*."$ext")
    measure "${ext}_floor" -- dd if="$WORK/hour.$ext" of="$OUT/floor" bs=1M iflag=count_bytes \
        count="$bytes" conv=fdatasync status=none
    measure "${ext}_ffmpeg" -- bash -c 'ffmpeg_remove "$1"' _ "$WORK/hour.$ext"
done
reset

table_head 34
table_row "remove 1 min of a 1-hour MP3" mp3
floor_row "  floor: dd, same bytes" mp3
table_row "remove 1 min of a 1-hour FLAC" flac
floor_row "  floor: dd, same bytes" flac
echo "target: ratio <= 0.5"
