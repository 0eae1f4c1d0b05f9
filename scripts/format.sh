#!/usr/bin/env bash
# The tree's C++ in the house format (.clang-format): `scripts/format.sh` rewrites every
# tracked source in place, `scripts/format.sh --check` changes nothing and fails, naming
# the files, when one is not formatted. The data tables keep their own layout between
# "clang-format off" and "on".
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "format: $format not found (scripts/deps.sh format installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  bad=()
  for f in "${files[@]}"; do
    "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "format: not in the house format (run scripts/format.sh): ${bad[*]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files in the house format"
else
  "$format" -i "${files[@]}"
fi
