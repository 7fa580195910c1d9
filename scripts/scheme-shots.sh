#!/bin/sh
# The README's screenshots of the skin's light and dark schemes: the main
# window and the output settings dialog under a light and a dark desktop
# palette, on a private Xvfb display, each window captured with `xwd -id`
# into docs/screenshots/scheme-{light,dark}-{window,dialog}.png.
# Needs a built tree (build/bin/tonvale-window-scheme), Xvfb, xwd,
# ImageMagick's convert and the ffmpeg command.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
bin="${BUILD_DIR:-$src/build}/bin"
out="$src/docs/screenshots"
work=$(mktemp -d)
display=:${SCHEME_SHOTS_DISPLAY:-97}
Xvfb "$display" -screen 0 1400x700x24 -nolisten tcp &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
ffmpeg -v error -f lavfi -i "sine=frequency=330:duration=95,volume='0.2+0.8*abs(sin(t/3))':eval=frame" \
    -ac 2 -b:a 128k -y "$work/song.mp3"
mkdir -p "$out"
for scheme in light dark; do
    rm -f "$work/ids"
    DISPLAY=$display QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
        "$bin/tonvale-window-scheme" "$scheme" "$work/song.mp3" "$work/ids" 3000 &
    shot=$!
    for _ in $(seq 100); do [ -s "$work/ids" ] && break; sleep 0.1; done
    sleep 0.5
    while read -r what id; do
        DISPLAY=$display xwd -silent -id "$id" > "$work/$what.xwd"
        convert "xwd:$work/$what.xwd" "$out/scheme-$scheme-$what.png"
    done < "$work/ids"
    wait $shot
done
if command -v pngquant >/dev/null; then
    pngquant --force --ext .png --quality 70-95 "$out"/scheme-*.png
fi
