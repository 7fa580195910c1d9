#!/bin/sh
# The README's screenshots: both modes at 1x and 2x in English, Japanese and
# Arabic, into docs/screenshots/ (PNG, palette-reduced when pngquant is there).
# Needs a built tree (build/bin/tonvale-window-shots) and the ffmpeg command.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
bin="${BUILD_DIR:-$src/build}/bin"
out="$src/docs/screenshots"
# A plain folder name, as the shots show the files' paths.
work="${TMPDIR:-/tmp}/music"
rm -rf "$work"
mkdir -p "$work"
# The shots switch the language, which the program keeps in its settings
# beside it: the tree's own settings are put back afterwards.
settings="$bin/setting.ini"
if [ -f "$settings" ]; then cp "$settings" "$work/setting.ini.kept"; fi
restore() {
    if [ -f "$work/setting.ini.kept" ]; then cp "$work/setting.ini.kept" "$settings"; fi
    rm -rf "$work"
}
trap restore EXIT
for name in song interview birdsong; do
    ffmpeg -v error -f lavfi -i "sine=frequency=330:duration=95,volume='0.2+0.8*abs(sin(t/3))':eval=frame" \
        -ac 2 -b:a 128k -y "$work/$name.mp3"
done
mkdir -p "$out"
# Positions in the language list: English 0, Japanese 5, Arabic 8.
for scale in 1 2; do
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy QT_SCALE_FACTOR=$scale \
        "$bin/tonvale-window-shots" "$work/x$scale" "$work/song.mp3" "$work/interview.mp3" \
        "$work/birdsong.mp3" 0 5 8
    for mode in cut merge; do
        for pair in 00:en 05:ja 08:ar; do
            cp "$work/x$scale/${mode}_lang${pair%%:*}.png" "$out/${mode}-${pair##*:}-${scale}x.png"
        done
    done
done
if command -v pngquant >/dev/null; then
    pngquant --force --ext .png --quality 70-95 "$out"/*.png
fi
ls -l "$out"
