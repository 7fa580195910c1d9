#!/usr/bin/env bash
# desktop_mime_types.sh TONVALE_CLI DESKTOP_FILE
#
# Every MIME type the desktop entry claims is one the program opens: for each
# type, a short file of that type, made by FFmpeg, is accepted by
# "tonvale-cli probe". The few types FFmpeg cannot write, and the cue sheet
# (which the window resolves to the audio file it names), are listed with the
# reason. A type in the entry that is in neither list fails, and so does a
# row here whose type the entry has lost.
set -euo pipefail
cli=$1 desktop=$2

# file name | FFmpeg's output options | the MIME types such a file has
rows=(
    't.aac|-c:a aac -f adts|audio/aac'
    't.ac3|-c:a ac3|audio/ac3'
    't.aiff|-c:a pcm_s16be|audio/x-aiff'
    't.aifc|-c:a adpcm_ima_qt -f aiff|audio/x-aifc'
    't.au|-c:a pcm_s16be|audio/basic'
    't.flac|-c:a flac|audio/flac audio/x-flac'
    't-flac.oga|-c:a flac -f ogg|audio/x-flac+ogg'
    't.mka|-c:a libvorbis|audio/x-matroska'
    't.weba|-c:a libopus -f webm|audio/webm'
    't.m4a|-c:a aac|audio/mp4'
    't.m4b|-c:a aac -f ipod|audio/x-m4b'
    't.mp3|-c:a libmp3lame|audio/mpeg'
    't.mp2|-c:a mp2|audio/mp2'
    't.ogg|-c:a libvorbis|audio/ogg audio/x-vorbis+ogg'
    't.opus|-c:a libopus|audio/x-opus+ogg'
    't.spx|-c:a libspeex -ar 16000 -ac 1|audio/x-speex+ogg audio/x-speex'
    't.ra|-c:a ac3 -f rm|audio/vnd.rn-realaudio'
    't.tta|-c:a tta|audio/x-tta'
    't.wav|-c:a pcm_s16le|audio/x-wav'
    't.wv|-c:a wavpack|audio/x-wavpack'
    't.wma|-c:a wmav2|audio/x-ms-wma'
)
# Types claimed without a file made here, and why.
declare -A unmade=(
    [audio/x-ape]="FFmpeg reads Monkey's Audio but has no encoder for it"
    [application/x-cue]="a cue sheet: the window loads the audio file it names"
)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
claimed=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | LC_ALL=C sort)
[[ -n $claimed ]] || { echo "FAIL: $desktop has no MimeType"; exit 1; }

failed=0
declare -A covered=()
made=()
for row in "${rows[@]}"; do
    IFS='|' read -r name options types <<<"$row"
    for type in $types; do
        covered[$type]=1
        grep -qxF "$type" <<<"$claimed" || { echo "FAIL: the entry no longer claims $type"; failed=1; }
    done
    # shellcheck disable=SC2086  # the options are words
    if ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1 $options "$tmp/$name"; then
        made+=("$tmp/$name")
    else
        echo "FAIL: FFmpeg could not write $name ($types)"
        failed=1
    fi
done
# One probe for all, one JSON object a line.
"$cli" probe "${made[@]}" >"$tmp/verdicts" || true
for file in "${made[@]}"; do
    verdict=$(grep -F "\"path\":\"$file\"" "$tmp/verdicts" || true)
    if [[ $verdict != *'"accepted":true'* ]]; then
        echo "FAIL: ${file##*/} is refused: ${verdict:-no answer}"
        failed=1
    fi
done
for type in ${!unmade[*]}; do covered[$type]=1; done
while read -r type; do
    [[ -n ${covered[$type]:-} ]] || { echo "FAIL: the entry claims $type, which no row here makes"; failed=1; }
done <<<"$claimed"
[[ $failed == 0 ]] || exit 1
echo "$(wc -l <<<"$claimed") MIME types claimed; ${#rows[@]} files made and accepted; not made: ${!unmade[*]}"
