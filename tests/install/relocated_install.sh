#!/usr/bin/env bash
# relocated_install.sh BUILD_DIR VERSION gui|no-gui
#
# Installs the build into a temporary prefix, moves the prefix elsewhere and
# runs the moved programs: tonvale-cli answers, probes and cuts a made-up file,
# and the window starts offscreen, seeding the user's settings from the moved
# share/tonvale. Nothing may be written under the prefix.
set -euo pipefail
build=$1 version=$2 gui=$3

tmp=$(mktemp -d)
gui_pid=
cleanup() {
    [[ -n $gui_pid ]] && kill -KILL "$gui_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$tmp/first" >/dev/null
mv "$tmp/first" "$tmp/moved"
prefix=$tmp/moved
[[ -f $prefix/share/tonvale/setting.ini && -f $prefix/share/tonvale/languages/english.ini ]] ||
    fail "the data files are not in share/tonvale"
snapshot() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort); }
snapshot >"$tmp/before"

export XDG_CONFIG_HOME=$tmp/config HOME=$tmp/home
mkdir -p "$HOME" "$tmp/in" "$tmp/out"
cli=$prefix/bin/tonvale-cli

"$cli" --help >/dev/null || fail "tonvale-cli --help"
"$cli" --version | grep -qF "$version" || fail "tonvale-cli --version does not say $version"
"$cli" --version | grep -qF "GPL-3.0-or-later" || fail "tonvale-cli --version names no licence"
for completion in bash-completion/completions/tonvale-cli zsh/vendor-completions/_tonvale-cli \
    fish/vendor_completions.d/tonvale-cli.fish; do
    [[ -f $prefix/share/$completion ]] || fail "share/$completion is not installed"
done
grep -q "^License: GPL-3+" "$prefix/share/doc/tonvale/copyright" || fail "the copyright file names no licence"

ffmpeg -v error -f lavfi -i sine=frequency=440:duration=3 -c:a libmp3lame "$tmp/in/tone.mp3"
"$cli" probe "$tmp/in/tone.mp3" | grep -q '"accepted":true' || fail "the moved tonvale-cli does not accept the file"
out=$("$cli" cut "$tmp/in/tone.mp3" --start 00:00:01.000 --end 00:00:02.000 --out "$tmp/out")
[[ $out == "$tmp/out/tone.mp3" && -s $out ]] || fail "the cut wrote '$out'"

if [[ $gui == gui ]]; then
    settings=$XDG_CONFIG_HOME/tonvale/setting.ini
    QT_QPA_PLATFORM=offscreen "$prefix/bin/tonvale" -platform offscreen >"$tmp/gui.log" 2>&1 &
    gui_pid=$!
    # The window reads its settings while it starts; an installed program
    # first copies the shipped ones into the user's folder.
    for _ in $(seq 600); do
        [[ -s $settings ]] && break
        kill -0 "$gui_pid" 2>/dev/null || { cat "$tmp/gui.log" >&2; fail "the window ended while starting"; }
        sleep 0.1
    done
    [[ -s $settings ]] || fail "the window made no $settings"
    cmp -s "$settings" "$prefix/share/tonvale/setting.ini" ||
        fail "the user's settings are not a copy of the moved share/tonvale/setting.ini"
    sleep 1
    kill -0 "$gui_pid" 2>/dev/null || { cat "$tmp/gui.log" >&2; fail "the window ended after starting"; }
    # SIGTERM closes the window as its close box does, writing its settings
    # to the user's folder, never under the installation.
    kill -TERM "$gui_pid"
    gui_status=0
    wait "$gui_pid" || gui_status=$?
    gui_pid=
    [[ $gui_status -eq 0 ]] || { cat "$tmp/gui.log" >&2; fail "the window closed with status $gui_status on SIGTERM"; }
fi

snapshot >"$tmp/after"
diff "$tmp/before" "$tmp/after" >&2 || fail "something was written under the installation"
echo "moved install at $prefix works"
