#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors), and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DTONVALE_WERROR=ON
cd "${TONVALE_BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" "$@"
