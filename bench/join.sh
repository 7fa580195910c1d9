#!/usr/bin/env bash
# Join without re-encoding: the engine's packet join against
# `ffmpeg -f concat -safe 0 -i LIST -c copy` on the same inputs, in one run.
# Prints wall time (median of BENCH_RUNS), processor time, peak memory and
# the ratios ours / FFmpeg.
#   (a) three 10-minute 192 kbit/s MP3s (44.1 kHz stereo)
#   (b) three 10-minute FLACs (44.1 kHz stereo, 16 bits) of sine tones,
#       which pack into about 100 kbit/s
#   (c) three 10-minute FLACs of pink noise, about 870 kbit/s as music has:
#       200 MB to write, where the flush to the disk before the output takes
#       its name (which FFmpeg does not do) weighs most
# Both are also run on 1-minute versions of the inputs, to show that peak
# memory does not grow with the inputs' length. The last row is each program
# started and ended alone: loading it and its libraries is part of every row.
# The join runs through bench/join_run.cpp (built here), which fills the job
# record the way the window and the command line do.
BUILD=${TONVALE_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}
cmake --build "$BUILD" --target join_run >/dev/null
JOIN=$BUILD/bin/join_run
# The command line is not run here; common.sh only asks for a program.
export TONVALE_CLI=${TONVALE_CLI:-$JOIN}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

for len in 600 60; do
    for k in 1 2 3; do
        make_once "$WORK/j$len-$k.mp3" -f lavfi \
            -i "sine=frequency=$((220 * k)):sample_rate=44100:duration=$len" \
            -ac 2 -c:a libmp3lame -b:a 192k
        make_once "$WORK/j$len-$k.flac" -f lavfi \
            -i "sine=frequency=$((220 * k)):sample_rate=44100:duration=$len" -ac 2 -c:a flac
    done
done

for k in 1 2 3; do
    make_once "$WORK/n600-$k.flac" -f lavfi \
        -i "anoisesrc=color=pink:amplitude=0.$((2 + k)):seed=$k:sample_rate=44100:duration=600" \
        -ac 2 -c:a flac
done

OUT="$WORK/out"
reset() { rm -rf "$OUT"; mkdir -p "$OUT"; }

# Each program started and ended without work: its share of every row.
measure start_ours -- "$JOIN" --loaded
measure start_ffmpeg -- ffmpeg -hide_banner -version

for ext in mp3 flac; do
    for len in 600 60; do
        list="$WORK/j$len-$ext.txt"
        printf "file '%s'\n" "$WORK/j$len-1.$ext" "$WORK/j$len-2.$ext" "$WORK/j$len-3.$ext" >"$list"
        measure "${ext}${len}_ours" -- "$JOIN" "$OUT/joined.$ext" \
            "$WORK/j$len-1.$ext" "$WORK/j$len-2.$ext" "$WORK/j$len-3.$ext"
        measure "${ext}${len}_ffmpeg" -- ffmpeg -hide_banner -loglevel error -nostdin -y \
            -f concat -safe 0 -i "$list" -c copy "$OUT/joined.$ext"
    done
done
list="$WORK/n600-flac.txt"
printf "file '%s'\n" "$WORK/n600-1.flac" "$WORK/n600-2.flac" "$WORK/n600-3.flac" >"$list"
measure noise600_ours -- "$JOIN" "$OUT/joined.flac" \
    "$WORK/n600-1.flac" "$WORK/n600-2.flac" "$WORK/n600-3.flac"
measure noise600_ffmpeg -- ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f concat -safe 0 -i "$list" -c copy "$OUT/joined.flac"
reset

table_head 32
table_row "join 3 x 10 min MP3 (copy)" mp3600
table_row "join 3 x 1 min MP3 (copy)" mp360
table_row "join 3 x 10 min FLAC (copy)" flac600
table_row "join 3 x 1 min FLAC (copy)" flac60
table_row "join 3 x 10 min FLAC, 870 kbit/s" noise600
table_row "program start alone" start
echo "targets: join ratio <= 0.5 against ffmpeg's concat demuxer, peak memory flat in length"
