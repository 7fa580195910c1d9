#!/usr/bin/env bash
# Checks that every C++ file git tracks follows .clang-format; lists the files
# that do not and fails. To format them: scripts/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
TONVALE_EXTRA_PACKAGES="clang-format" scripts/install-deps.sh
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  clang-format "$f" | cmp -s - "$f" || bad+=("$f")
done
if [[ ${#bad[@]} -gt 0 ]]; then
  echo "Not formatted as .clang-format says (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
