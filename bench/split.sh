#!/usr/bin/env bash
# Split: tonvale-cli against the FFmpeg command line on the same input, in
# one run. Prints wall time (median of BENCH_RUNS), peak memory and the
# ratios ours / FFmpeg.
#   (a) a 1-hour 192 kbit/s MP3 split into 12 parts by a cue sheet, against
#       12 runs of "ffmpeg -ss ... -t ... -c copy", one per part
#   (b) silence detection over the same file (--dry-run: the parts are
#       found and printed, nothing is written), against FFmpeg's
#       silencedetect filter with the same threshold and minimum.
# The input is a tone with 2 s of silence at the end of every 5 minutes, so
# both find the same 11 places to split.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

make_once "$WORK/hour_tracks.mp3" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3600" \
    -af "volume=0:enable='gte(mod(t,300),298)'" -ac 2 -c:a libmp3lame -b:a 192k

cue="$WORK/hour_tracks.cue"
{
    echo 'PERFORMER "Bench"'
    echo 'TITLE "Hour"'
    echo 'FILE "hour_tracks.mp3" MP3'
    for ((k = 0; k < 12; k++)); do
        printf '  TRACK %02d AUDIO\n    TITLE "Track %d"\n    INDEX 01 %02d:00:00\n' \
            $((k + 1)) $((k + 1)) $((k * 5))
    done
} >"$cue"

OUT="$WORK/out"
reset() { rm -rf "$OUT"; mkdir -p "$OUT"; }

ffmpeg_parts() {
    local k
    for ((k = 0; k < 12; k++)); do
        ffmpeg -hide_banner -loglevel error -nostdin -y -ss $((k * 300)) -i "$WORK/hour_tracks.mp3" \
            -t 300 -c copy "$OUT/part$k.mp3"
    done
}

measure cue_ours -- "$CLI" split "$WORK/hour_tracks.mp3" --cue "$cue" --out "$OUT" -q
measure cue_ffmpeg -- bash -c "$(declare -f ffmpeg_parts); WORK='$WORK' OUT='$OUT' ffmpeg_parts"
measure silence_ours -- "$CLI" split "$WORK/hour_tracks.mp3" --silence --threshold -40 \
    --min-silence 1 --out "$OUT" --dry-run -q
measure silence_ffmpeg -- ffmpeg -hide_banner -nostdin -i "$WORK/hour_tracks.mp3" \
    -af silencedetect=noise=-40dB:duration=1 -f null -
reset

table_head 40
table_row "split 1-hour MP3 into 12 by cue sheet" cue
table_row "silence detection over the 1-hour MP3" silence
echo "targets: cue split ratio <= 0.2 (against 12 ffmpeg copies), silence ratio <= 1.0"
