#!/usr/bin/env bash
# Installs what is missing, builds the programs and their data (not the
# tests), and starts the program. Files named after it are opened in the
# window (names relative to the folder this was started from).
set -euo pipefail
args=()
for a in "$@"; do
  if [[ "$a" == -* || "$a" == /* || -z "$a" ]]; then args+=("$a"); else args+=("$PWD/$a"); fi
done
cd "$(dirname "$0")/.."
scripts/install-deps.sh
TONVALE_BUILD_TARGETS=programs scripts/build.sh
exec "${TONVALE_BUILD_DIR:-build}/bin/tonvale" "${args[@]}"
