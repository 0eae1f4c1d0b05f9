#!/usr/bin/env bash
# The DOS program on other machines than dos_test.sh's VGA, checked against ours:
#
#     scripts/dos_machines_test.sh [BUILD]     (part of make dos-test)
#
# DOSBox 0.74 under a virtual X server, three sessions:
# - machine=ega: the frame probe's plane dumps must equal our EGA machine's byte for
#   byte, and DOSBox's screenshot of the demo must show our EGA's colours (the logo band
#   pixel for pixel, every colour one of ours: tests/dos/ega_colours.mjs);
# - machine=cga: the demo must say in one line that it needs an EGA or a VGA and end
#   with errorlevel 255, before it touches the screen;
# - a VGA with the counts 1 1, shorter than the handler: a key must still end the demo
#   with errorlevel 0, and the timer probe after it must find vector 8 back and channel
#   0 at its full count.
# Then DOSBox-X (WebAssembly, the npm package emulators pinned in
# tests/dos/package-lock.json, run by Node with no display), which draws line by line:
# for every count pair of tests/dos/pairs.mjs the first line of each colour band must be
# ours within one line, and the 3D area of each of its frames must equal one of our
# frames (build/tools/band_lines) line for line. Every process started here is ended by
# its id.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
dos=$build/dos
work=$dos/machines
values=(0 1000 31337)
test_name=dos-machines-test
source scripts/dosbox_lib.sh
need_tools dosbox Xvfb xdotool node npm

rm -rf "$work"
mkdir -p "$work/ref" "$work/ours" "$work/frames"
abs=$(cd "$work" && pwd)
"$build/tools/dos_reference" --ega "$work/ref" "${values[@]}"
"$build/egatorus" --ega --headless --frames 200 --screenshot "$work/ega-ours.png" >/dev/null

# DOSBox-X's side of the bands runs while DOSBox runs: our records first.
[ -d tests/dos/node_modules/emulators ] || (cd tests/dos && npm ci --no-audit --no-fund >/dev/null)
pids=()
while read -r delay bottom; do
  "$build/tools/band_lines" 260 "$delay" "$bottom" >"$work/ours/$delay-$bottom.txt" &
  pids+=($!)
done < <(node -e 'import("./tests/dos/pairs.mjs").then((m) => m.pairs.forEach((p) => console.log(p[0], p[1])))')
for p in "${pids[@]}"; do wait "$p"; done
timeout 600 node tests/dos/bands.mjs "$dos/EGATORUS.EXE" "$work/ours" "$work/frames" >"$work/bands.txt" 2>&1 &
bands=$!

stop() {
  kill "$bands" 2>/dev/null || true
  stop_dosbox
}
trap stop EXIT
start_display "$work"

# session NAME MACHINE COMMANDS...: DOSBox with drive C in $work/NAME holding the programs.
session() {
  local name=$1 machine=$2
  shift 2
  mkdir -p "$work/$name/c" "$work/$name/shots"
  cp "$dos"/EGATORUS.EXE "$dos"/FRAMES.EXE "$dos"/TIMER.EXE "$work/$name/c/"
  dosbox_conf "$machine" "$abs/$name/c" "$abs/$name/shots" none "" "$@" >"$work/$name/dosbox.conf"
  start_dosbox "$abs/$name" "$work/$name/dosbox.conf" "$work/$name/dosbox.log"
}
key() { # [ctrl+F5]: to the focused DOSBox window
  focus_dosbox
  send_key --clearmodifiers "$@"
}
ended() {
  local i
  for ((i = 0; i < 200; ++i)); do kill -0 "$dosbox_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$dosbox_pid" 2>/dev/null || true
  wait "$dosbox_pid" 2>/dev/null || true
  dosbox_pid=
}
text() { tr -d '\r' <"$1" 2>/dev/null | tr '\n' ' ' | sed 's/ *$//'; }
field() { tr -d '\r' <"$1" | awk -v k="$2" '$1 == k { print $2 }'; }

# ---- DOSBox's EGA ----
session ega ega "FRAMES.EXE ${values[*]}" "if errorlevel 1 echo frames>FAILED.TXT" \
  "echo running>START.TXT" "EGATORUS.EXE" "if errorlevel 1 echo demo>FAILED.TXT"
wait_for "$work/ega/c/START.TXT" 900 || fail "the EGA session never reached the demo (see $work/ega/dosbox.log)"
sleep 4
key ctrl+F5
sleep 1
key space
ended
[ -z "$(text "$work/ega/c/FAILED.TXT")" ] || fail "nonzero errorlevel on DOSBox's EGA from: $(text "$work/ega/c/FAILED.TXT")"
for v in "${values[@]}"; do
  cmp "$work/ref/F$v.BIN" "$work/ega/c/F$v.BIN" || fail "frame $v: the back page on DOSBox's EGA differs from our EGA's"
done
shot=$(ls "$work"/ega/shots/*.png 2>/dev/null | head -1)
[ -n "$shot" ] || fail "DOSBox took no screenshot on its EGA"
cp "$shot" "$dos/dosbox-ega.png"
colours=$(node tests/dos/ega_colours.mjs "$shot" "$work/ega-ours.png") || fail "$colours"

# ---- DOSBox's CGA ----
session cga cga "EGATORUS.EXE >SAID.TXT" "if errorlevel 255 echo 255>LEVEL.TXT" "echo ended>END.TXT"
wait_for "$work/cga/c/END.TXT" 600 || fail "the demo did not end on a CGA (see $work/cga/dosbox.log)"
ended
said=$(text "$work/cga/c/SAID.TXT")
[ "$said" = "EGATORUS needs an EGA or a VGA with a colour display." ] || fail "on a CGA the demo said: '$said'"
[ "$(text "$work/cga/c/LEVEL.TXT")" = 255 ] || fail "on a CGA the demo's errorlevel was not 255"

# ---- counts shorter than the handler ----
session short svga_s3 "echo running>START.TXT" "EGATORUS.EXE 1 1" \
  "if errorlevel 1 echo demo>FAILED.TXT" "if not errorlevel 1 echo 0>DEMO.TXT" \
  "TIMER.EXE AFTER.TXT" "if errorlevel 1 echo timer>FAILED.TXT"
wait_for "$work/short/c/START.TXT" 900 || fail "the short counts' session never reached the demo"
sleep 4
key space
wait_for "$work/short/c/AFTER.TXT" 300 || fail "with the counts 1 1 a key did not end the demo"
ended
[ -z "$(text "$work/short/c/FAILED.TXT")" ] || fail "nonzero errorlevel with the counts 1 1 from: $(text "$work/short/c/FAILED.TXT")"
[ "$(text "$work/short/c/DEMO.TXT")" = 0 ] || fail "with the counts 1 1 the demo's errorlevel was not 0"
[ "$(field "$work/short/c/AFTER.TXT" ticked)" = 00000001 ] || fail "after the counts 1 1 the BIOS tick stood still"
count=$((16#$(field "$work/short/c/AFTER.TXT" count)))
[ "$count" -ge 60000 ] || fail "after the counts 1 1 channel 0 counts only up to $count"

# ---- DOSBox-X ----
status=0
wait "$bands" || status=$?
bands=
cat "$work/bands.txt"
[ "$status" = 0 ] || fail "DOSBox-X's bands part from ours (above; its frames in $work/frames)"
stop
trap - EXIT
echo "dos-machines-test: on DOSBox's EGA ${#values[@]} frames equal to our EGA's and its colours ours ($colours);" \
     "on a CGA one line and errorlevel 255; with the counts 1 1 a key ends the demo, errorlevel 0, channel 0 up to" \
     "$count; in DOSBox-X the bands and the 3D area of $(grep -c '^ok' "$work/bands.txt") count pairs as ours"
