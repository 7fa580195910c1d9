#!/usr/bin/env bash
# Re-encoding merge to each output format: tonvale-cli against the FFmpeg
# command line with the same encoder and settings, in one run. Three
# 10-minute inputs (MP3 44.1 kHz stereo, WAV 48 kHz mono, FLAC 22.05 kHz)
# are joined into one file of each format; FFmpeg uses its concat filter.
# Prints wall time (median of BENCH_RUNS), processor time, peak memory and
# the ratios ours / FFmpeg. Each merge also runs on 1-minute versions of the
# inputs, to show that its peak memory does not grow with the inputs' length.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

for len in 600 60; do
    make_once "$WORK/m$len.mp3" -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$len" \
        -ac 2 -c:a libmp3lame -b:a 192k
    make_once "$WORK/w$len.wav" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$len" -ac 1
    make_once "$WORK/f$len.flac" -f lavfi -i "sine=frequency=550:sample_rate=22050:duration=$len" -ac 2
done

OUT="$WORK/out"
reset() { rm -rf "$OUT"; mkdir -p "$OUT"; }

# The FFmpeg encoder arguments of each format at tonvale-cli's defaults for it
# (engine/output/output_formats.cpp): the same encoder, bit rate, rate and channels.
declare -A ENCODE=(
    [mp3]="-c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -f mp3"
    [m4a]="-c:a aac -b:a 128k -ar 44100 -ac 2 -f ipod"
    [opus]="-c:a libopus -b:a 128k -ar 48000 -ac 2 -f opus"
    [flac]="-c:a flac -sample_fmt s16 -ar 44100 -ac 2 -f flac"
    [wav]="-c:a pcm_s16le -ar 44100 -ac 2 -f wav"
)
FORMATS=(mp3 m4a opus flac wav)
concat=(-filter_complex "[0:a][1:a][2:a]concat=n=3:v=0:a=1[out]" -map "[out]")

for f in "${FORMATS[@]}"; do
    for len in 600 60; do
        measure "${f}${len}_ours" -- "$CLI" merge -q "$WORK/m$len.mp3" "$WORK/w$len.wav" \
            "$WORK/f$len.flac" --format "$f" --out "$OUT"
        # shellcheck disable=SC2086  # the encoder arguments are words
        measure "${f}${len}_ffmpeg" -- ffmpeg -hide_banner -loglevel error -nostdin -y \
            -i "$WORK/m$len.mp3" -i "$WORK/w$len.wav" -i "$WORK/f$len.flac" "${concat[@]}" \
            ${ENCODE[$f]} "$OUT/merged.$f"
    done
done
reset

table_head 28
for f in "${FORMATS[@]}"; do
    table_row "merge 3 x 10 min to $f" "${f}600"
    table_row "merge 3 x 1 min to $f" "${f}60"
done
echo "targets: merge ratio <= 1.0 for each format; peak memory flat in input length"
