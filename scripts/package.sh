#!/usr/bin/env bash
# Builds the programs (not the tests) and the Debian package
# build/tonvale_<version>_<arch>.deb, and prints its path. Extra arguments go
# to cmake. In a build folder where everything is built already (as after
# scripts/test.sh), it only packs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
TONVALE_BUILD_TARGETS=programs scripts/build.sh "$@" >/dev/null
cd "${TONVALE_BUILD_DIR:-build}"
rm -f tonvale_*.deb
cpack -G DEB >cpack.log || { cat cpack.log >&2; exit 1; }
realpath tonvale_*.deb
