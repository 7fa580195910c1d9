#!/usr/bin/env bash
# Copy cut and merge: tonvale-cli against the FFmpeg command line on the same
# inputs, in one run. Prints wall time (median of BENCH_RUNS), peak memory
# and the ratios ours / FFmpeg.
#   (a) 10 minutes copied from the middle of a 1-hour 192 kbit/s MP3, and
#       of a 1-hour FLAC (44.1 kHz stereo, 16 bits, pink noise as loud as
#       music: about 870 kbit/s); both clips exact to the sample at
#       edges inside frames, FFmpeg's by whole packets
#   (b) three 10-minute files (MP3 44.1 kHz stereo, WAV 48 kHz mono, FLAC
#       22.05 kHz) joined into one 128 kbit/s 44.1 kHz stereo MP3; FFmpeg
#       uses its concat filter and libmp3lame.
# The merge is also run on 1-minute versions of the inputs, to show that its
# peak memory does not grow with the inputs' length.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

make_once "$WORK/hour.mp3" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3600" \
    -ac 2 -c:a libmp3lame -b:a 192k
make_once "$WORK/hour.flac" -f lavfi -i "anoisesrc=c=pink:r=44100:a=0.3:duration=3600" \
    -ac 2 -c:a flac -sample_fmt s16
for len in 600 60; do
    make_once "$WORK/m$len.mp3" -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$len" \
        -ac 2 -c:a libmp3lame -b:a 192k
    make_once "$WORK/w$len.wav" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$len" -ac 1
    make_once "$WORK/f$len.flac" -f lavfi -i "sine=frequency=550:sample_rate=22050:duration=$len" -ac 2
done

OUT="$WORK/out"
reset() { rm -rf "$OUT"; mkdir -p "$OUT"; }

measure cut_ours -- "$CLI" cut "$WORK/hour.mp3" --start 00:25:00.010 --end 00:35:00.010 --out "$OUT"
floor_copy cut_floor "$WORK/hour.mp3" "$(stat -c %s "$OUT"/*)"
measure cut_ffmpeg -- ffmpeg -hide_banner -loglevel error -nostdin -y -ss 1500.01 -i "$WORK/hour.mp3" \
    -t 600 -c copy "$OUT/hour.mp3"
measure cutflac_ours -- "$CLI" cut "$WORK/hour.flac" --start 00:25:00.010 --end 00:35:00.010 \
    --out "$OUT"
floor_copy cutflac_floor "$WORK/hour.flac" "$(stat -c %s "$OUT"/hour*.flac)"
measure cutflac_ffmpeg -- ffmpeg -hide_banner -loglevel error -nostdin -y -ss 1500.01 \
    -i "$WORK/hour.flac" -t 600 -c copy "$OUT/hour.flac"

concat=(-filter_complex "[0:a][1:a][2:a]concat=n=3:v=0:a=1[out]" -map "[out]"
        -c:a libmp3lame -b:a 128k -ar 44100 -ac 2)
for len in 600 60; do
    measure "merge${len}_ours" -- "$CLI" merge "$WORK/m$len.mp3" "$WORK/w$len.wav" "$WORK/f$len.flac" --out "$OUT"
    measure "merge${len}_ffmpeg" -- ffmpeg -hide_banner -loglevel error -nostdin -y \
        -i "$WORK/m$len.mp3" -i "$WORK/w$len.wav" -i "$WORK/f$len.flac" "${concat[@]}" "$OUT/merged.mp3"
done
reset

table_head 32
table_row "copy cut 10 min of a 1-hour MP3" cut
floor_row "  floor: dd, same bytes" cut
table_row "copy cut 10 min of a 1-hour FLAC" cutflac
floor_row "  floor: dd, same bytes" cutflac
table_row "merge 3 x 10 min into MP3" merge600
table_row "merge 3 x 1 min into MP3" merge60
echo "targets: copy cut ratio <= 0.5, merge ratio <= 1.0, merge memory <= 64 MiB and flat in length"
