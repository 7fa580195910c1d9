#!/usr/bin/env bash
# Installs what is missing, builds the programs and their data (not the
# tests), and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
TONVALE_BUILD_TARGETS=programs scripts/build.sh
exec "${TONVALE_BUILD_DIR:-build}/bin/tonvale" "$@"
