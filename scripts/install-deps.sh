#!/usr/bin/env bash
# Installs the Debian 12 packages Tonvale needs to build, run and test.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  # The compiler cache: every build tree uses it (see CMakeLists.txt).
  ccache
  qt6-base-dev libgl-dev
  # Qt's Wayland platform plugin: the window runs natively on a Wayland
  # desktop (and through X11 elsewhere).
  qt6-wayland
  # CPack's Debian package: dependencies found from the libraries.
  dpkg-dev file
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libsdl2-dev
  libcli11-dev
  libcue-dev
  # Guesses the encoding of a cue sheet that is not UTF-8.
  libuchardet-dev
  libgtest-dev libgmock-dev
  ffmpeg
  time
  # The shells whose completions of tonvale-cli the tests compare with bash's.
  zsh fish
  # Fonts that cover all eleven interface languages (CJK and Arabic included).
  fonts-noto-core fonts-noto-cjk fonts-dejavu-core
)
if [[ "${TONVALE_EXTRA_PACKAGES:-}" != "" ]]; then
  read -r -a extra <<<"$TONVALE_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
