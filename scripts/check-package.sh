#!/usr/bin/env bash
# check-package.sh DEB
#
# Checks the Debian package made by scripts/package.sh, as CI does (root, on a
# machine it may change): the desktop entry, the AppStream file and lintian's
# pedantic run over the package; then installs it with apt-get, runs the
# installed programs, and removes it again, checking that nothing of it is left.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -eq 1 && -f $1 ]] || { echo "usage: $0 tonvale_VERSION_ARCH.deb" >&2; exit 1; }
deb=$(realpath "$1")
[[ $(id -u) -eq 0 ]] || { echo "$0: installs a package; run it as root" >&2; exit 1; }
TONVALE_EXTRA_PACKAGES="desktop-file-utils appstream lintian" scripts/install-deps.sh

tmp=$(mktemp -d)
gui_pid=
cleanup() {
    [[ -n $gui_pid ]] && kill -KILL "$gui_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "check-package: FAIL: $*" >&2
    exit 1
}
step() { echo "check-package: $*"; }

step "validating the package's files"
dpkg-deb -x "$deb" "$tmp/unpacked"
desktop-file-validate "$tmp"/unpacked/usr/share/applications/*.desktop
appstreamcli validate --pedantic --no-net "$tmp"/unpacked/usr/share/metainfo/*.metainfo.xml
lintian_ok=1
lintian --pedantic --fail-on error,warning,info,pedantic "$deb" >"$tmp/lintian.log" 2>&1 || lintian_ok=0
grep -v "running with root privileges" "$tmp/lintian.log" || true
[[ $lintian_ok == 1 ]] || fail "lintian found something (pedantic run)"

step "installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$tmp/apt.log" ||
    { cat "$tmp/apt.log" >&2; fail "apt-get install"; }
# Every file the package put in place (not the folders it shares).
dpkg-query -L tonvale | while read -r p; do [[ -d $p ]] || echo "$p"; done >"$tmp/files"
snapshot() { find /usr/share/tonvale /usr/bin/tonvale* -printf '%p %s %T@ %m\n' | LC_ALL=C sort; }
snapshot >"$tmp/before"

step "running the installed programs"
for f in /usr/bin/tonvale /usr/bin/tonvale-cli /usr/bin/tonvale-play \
    /usr/share/applications/org.tonvale.Tonvale.desktop \
    /usr/share/metainfo/org.tonvale.Tonvale.metainfo.xml \
    /usr/share/icons/hicolor/512x512/apps/tonvale.png \
    /usr/share/man/man1/tonvale.1.gz /usr/share/man/man1/tonvale-cli.1.gz \
    /usr/share/bash-completion/completions/tonvale-cli \
    /usr/share/zsh/vendor-completions/_tonvale-cli \
    /usr/share/fish/vendor_completions.d/tonvale-cli.fish \
    /usr/share/tonvale/setting.ini /usr/share/tonvale/languages/english.ini \
    /usr/share/tonvale/help/index.html; do
    [[ -f $f ]] || fail "$f is missing"
done
dpkg-query -W -f='${Status}' qt6-wayland | grep -q "install ok installed" || fail "qt6-wayland was not brought in"

export XDG_CONFIG_HOME=$tmp/config
mkdir -p "$tmp/out"
tonvale-cli --help >/dev/null || fail "tonvale-cli --help"
tonvale-cli --version || fail "tonvale-cli --version"
tonvale-cli --version | grep -q "GPL-3.0-or-later" || fail "tonvale-cli --version names no licence"
ffmpeg -v error -f lavfi -i sine=frequency=440:duration=3 -c:a libmp3lame "$tmp/tone.mp3"
tonvale-cli probe "$tmp/tone.mp3" | grep -q '"accepted":true' || fail "tonvale-cli probe"
out=$(tonvale-cli cut "$tmp/tone.mp3" --start 00:00:01.000 --end 00:00:02.000 --out "$tmp/out")
[[ -s $out ]] || fail "tonvale-cli cut wrote '$out'"

settings=$XDG_CONFIG_HOME/tonvale/setting.ini
tonvale -platform offscreen >"$tmp/gui.log" 2>&1 &
gui_pid=$!
for _ in $(seq 600); do
    [[ -s $settings ]] && break
    kill -0 "$gui_pid" 2>/dev/null || { cat "$tmp/gui.log" >&2; fail "tonvale ended while starting"; }
    sleep 0.1
done
cmp -s "$settings" /usr/share/tonvale/setting.ini || fail "tonvale did not seed $settings from /usr/share/tonvale"
sleep 1
kill -0 "$gui_pid" 2>/dev/null || { cat "$tmp/gui.log" >&2; fail "tonvale ended after starting"; }
kill -TERM "$gui_pid"  # closes the window as its close box does
gui_status=0
wait "$gui_pid" || gui_status=$?
gui_pid=
[[ $gui_status -eq 0 ]] || { cat "$tmp/gui.log" >&2; fail "tonvale closed with status $gui_status on SIGTERM"; }
snapshot >"$tmp/after"
diff "$tmp/before" "$tmp/after" >&2 || fail "the programs wrote into their installation"

step "removing the package"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tonvale >"$tmp/apt.log" ||
    { cat "$tmp/apt.log" >&2; fail "apt-get purge"; }
if dpkg-query -W -f='${Status}' tonvale 2>/dev/null | grep -q "installed"; then
    fail "tonvale is still installed"
fi
left=$(while read -r p; do if [[ -e $p || -L $p ]]; then echo "$p"; fi; done <"$tmp/files")
[[ -z $left ]] || fail "left after removal: $left"
for d in /usr/share/tonvale /usr/share/doc/tonvale; do
    [[ ! -e $d ]] || fail "$d is left after removal"
done
step "the package installs, runs and removes cleanly"
