#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target into DIR/<target>/: small audio
# files made with the FFmpeg command line, and a few texts. For the file
# targets a seed is one extension-selector byte followed by the file.
# Usage: fuzz/make-seeds.sh DIR
set -euo pipefail
out=${1:?usage: make-seeds.sh DIR}
mkdir -p "$out"/{probe,convert,time_code,ini,rate_text,cue_sheet}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
tone() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }

# name  selector-byte  ffmpeg arguments. The selector indexes
# extension_for(): 0 mp3, 1 wav, 2 m4a, 3 aac, 4 ogg, 5 flac, 6 mka, 7 ac3,
# 8 opus, 9 wma, 10 MP3, 11 amr.
make() {
  local name=$1 sel=$2; shift 2
  ff "$@" "$work/$name" || { echo "seed $name not made" >&2; return 0; }
  local byte
  byte=$(printf '\\x%02x' "$sel")
  { printf "$byte"; cat "$work/$name"; } >"$out/probe/$name"
  # The worker's second byte picks the job: copy cut, re-encoding cut,
  # merge, merge without re-encoding.
  for job in 0 1 2 3; do
    { printf "$byte"; printf "\\x$(printf %02x $((job + 96)))"; cat "$work/$name"; } \
      >"$out/convert/$job-$name"
  done
}
make a.mp3 0 -f lavfi -i "$(tone 440 22050 0.3)" -ac 1 -b:a 32k
make b.wav 1 -f lavfi -i "$(tone 440 8000 0.2)" -ac 2
make c.m4a 2 -f lavfi -i "$(tone 440 22050 0.3)" -c:a aac -b:a 24k
make d.aac 10 -f lavfi -i "$(tone 440 22050 0.3)" -c:a aac -b:a 24k -f adts
make e.ogg 4 -f lavfi -i "$(tone 440 22050 0.3)" -c:a libvorbis -ac 1
make f.flac 5 -f lavfi -i "$(tone 440 8000 0.2)"
make g.mka 6 -f lavfi -i "$(tone 440 8000 0.2)" -c:a pcm_s16le
make h.ac3 7 -f lavfi -i "$(tone 440 32000 0.2)" -c:a ac3 -b:a 64k
make i.opus 8 -f lavfi -i "$(tone 440 48000 0.2)" -c:a libopus -b:a 16k
make j.wma 9 -f lavfi -i "$(tone 440 22050 0.2)" -c:a wmav2 -b:a 32k -f asf
make k.mp2 10 -f lavfi -i "$(tone 440 22050 0.3)" -c:a mp2 -b:a 32k -f mp2
make l.mp3 0 -f lavfi -i "$(tone 440 44100 0.3)" -f lavfi -i "testsrc=size=16x16:duration=1" \
  -map 0 -map 1 -frames:v 1 -c:v png -disposition:v attached_pic -b:a 32k
make m.wav 10 -f lavfi -i "$(tone 440 8000 0.2)" -f wav

printf '00:00:01.500' >"$out/time_code/a"
printf '12:34:56.789' >"$out/time_code/b"
printf ' -1:+2:3.' >"$out/time_code/c"
printf '596:31:23.647' >"$out/time_code/d"

printf '[DIR]\nopen=1\n[LANGUAGE]\nname1=English\nfile=english.ini\n[PATH]\nname=/tmp/out\n' >"$out/ini/a"
printf '\xef\xbb\xbf[TISHI]\r\njqcg = Done \r\n;comment\r\n[HINT]\r\nx=\xe4\xb8\xad\xe6\x96\x87\r\n' >"$out/ini/b"
printf '[A\nkey\n=v\n[]\n[B]]\nk==v\n' >"$out/ini/c"

for t in 44100 48000 8000 "44100 Hz" "128 kbps" 0 -1 99999999999 " 22050"; do
  printf '%s' "$t" >"$out/rate_text/$(printf '%s' "$t" | md5sum | cut -c1-8)"
done

# Cue sheets: one byte naming the encoding (0: guess; see the target), then
# the sheet: UTF-8 with REM lines, Windows-1251 and UTF-16 with its mark,
# pregaps, two files, and broken lines.
printf '\x00REM GENRE "Free Jazz"\nREM DATE 1999\nREM DISCNUMBER 2\nREM TOTALDISCS 3\nREM COMMENT ExactAudioCopy v1.0\nPERFORMER "Band"\nTITLE "Album"\nFILE "a.flac" WAVE\n  TRACK 01 AUDIO\n    TITLE "One"\n    ISRC ABCDE1234567\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE "Two"\n    INDEX 00 01:58:70\n    INDEX 01 02:00:00\n' >"$out/cue_sheet/a"
printf '\x04PERFORMER "\xc3\xf0\xf3\xef\xef\xe0"\nFILE "b.wav" WAVE\n TRACK 01 AUDIO\n  TITLE "\xcf\xe5\xf1\xed\xff"\n  INDEX 01 00:01:00\n TRACK 02 AUDIO\n  INDEX 01 00:30:00\n' >"$out/cue_sheet/b"
printf '\x00\xff\xfeF\x00I\x00L\x00E\x00 \x00"\x00c\x00.\x00m\x00p\x003\x00"\x00 \x00M\x00P\x003\x00\n\x00T\x00R\x00A\x00C\x00K\x00 \x000\x001\x00 \x00A\x00U\x00D\x00I\x00O\x00\n\x00I\x00N\x00D\x00E\x00X\x00 \x000\x001\x00 \x000\x000\x00:\x000\x000\x00:\x000\x000\x00\n\x00' >"$out/cue_sheet/c"
printf '\x00FILE "d1.wav" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE "d2.wav" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:10:00\n' >"$out/cue_sheet/d"
printf '\x00REM\nREM GENRE\nREM COMMENT "unclosed\nFILE x WAVE\nTRACK 1 AUDIO\nINDEX 01 99:99:99\nTRACK 01 AUDIO\nINDEX 01 00:00:80\n' >"$out/cue_sheet/e"
