#!/usr/bin/env bash
# The DOS program against third emulators, beside scripts/dos_test.sh:
#
#     scripts/dosbox_x_test.sh [BUILD]     (part of make dos-test)
#
# DOSBox-X (WebAssembly, the npm package emulators pinned in tests/dos/package-lock.json,
# run by Node with no display) draws line by line, so the raster split's bands can be
# compared there: for every count pair of tests/dos/pairs.mjs, the first line of each
# colour band in its frames must be ours within one line, and the 3D area of each of its
# frames must equal one of our frames (build/tools/band_lines) line for line.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$build/dos/dosbox-x
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "dosbox-x-test: $tool is missing" >&2; exit 1; }
done
[ -d tests/dos/node_modules/emulators ] || (cd tests/dos && npm ci --no-audit --no-fund >/dev/null)

rm -rf "$work"
mkdir -p "$work/ours" "$work/frames"
pids=()
while read -r delay bottom; do
  "$build/tools/band_lines" 260 "$delay" "$bottom" >"$work/ours/$delay-$bottom.txt" &
  pids+=($!)
done < <(node -e 'import("./tests/dos/pairs.mjs").then((m) => m.pairs.forEach((p) => console.log(p[0], p[1])))')
for p in "${pids[@]}"; do wait "$p"; done

timeout 600 node tests/dos/bands.mjs "$build/dos/EGATORUS.EXE" "$work/ours" "$work/frames" | tee "$work/bands.txt"
echo "dosbox-x-test: the bands and the 3D area of $(grep -c '^ok' "$work/bands.txt") count pairs as in DOSBox-X; its frames in $work/frames"
