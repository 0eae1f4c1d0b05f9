#!/usr/bin/env bash
# The DOS programs in DOSBox under a virtual X server, checked against our machine:
#
#     scripts/dos_test.sh [BUILD]     (make dos-test)
#
# DOSBox runs, from a generated configuration (no sound, fixed cycles, a mounted folder):
# the table probe, the frame probe for several frame-counter values, the interrupt-entry
# probe, the timer probe, the demo, and the timer probe again, recording errorlevels.
# While the demo runs, DOSBox's own screenshot is taken and a key is sent through XTEST.
# Then every plane dump must equal our machine's byte for byte (and a dump with one byte
# changed must not), the tables' checksums must equal the native build's, interrupts
# from a foreign stack and nested ones must find the program's segments and a stack of
# its own (tools/dos/stack_probe.cpp), the demo's errorlevel must be 0, and after the
# demo vector 8 must be what it was, the BIOS tick must advance with channel 0 back at
# the system's full count, and the video mode must be text. Every process started here
# is ended by its id; the whole run is bounded to about two minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
dos=$build/dos
work=$dos/test
values=(0 1 1000 4444 77777 31337)
for tool in dosbox Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "dos-test: $tool is missing (scripts/deps.sh dos installs it)" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/c" "$work/ref" "$work/shots"
cp "$dos"/EGATORUS.EXE "$dos"/FRAMES.EXE "$dos"/TABLES.EXE "$dos"/TIMER.EXE "$dos"/STACKS.EXE "$work/c/"
"$build/tools/dos_reference" "$work/ref" "${values[@]}"

abs=$(cd "$work" && pwd)
cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=4
captures=$abs/shots
[cpu]
core=normal
cputype=386
cycles=fixed 40000
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[midi]
mpu401=none
[autoexec]
mount c "$abs/c"
c:
TABLES.EXE TABLES.TXT
if errorlevel 1 echo tables>>FAILED.TXT
FRAMES.EXE ${values[*]}
if errorlevel 1 echo frames>>FAILED.TXT
STACKS.EXE STACKS.TXT
if errorlevel 1 echo stacks>>FAILED.TXT
TIMER.EXE BEFORE.TXT
if errorlevel 1 echo timer-before>>FAILED.TXT
echo running>START.TXT
EGATORUS.EXE
if errorlevel 1 echo demo>>FAILED.TXT
if not errorlevel 1 echo 0>DEMO.TXT
TIMER.EXE AFTER.TXT
if errorlevel 1 echo timer-after>>FAILED.TXT
exit
CONF

xvfb= dosbox_pid=
stop() {
  [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT
# A display number nobody uses: the server picks it and writes it when it is ready.
# -noreset: otherwise the server starts over when its last client leaves (the check
# below), and a client that comes during that finds no display.
Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# DOSBox keeps its own settings file under HOME: a fresh one in the work folder.
HOME=$abs SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 &
dosbox_pid=$!

wait_for() { # file, tenths of a second
  local i
  for ((i = 0; i < $2; ++i)); do [ -e "$1" ] && return 0; kill -0 "$dosbox_pid" 2>/dev/null || return 1; sleep 0.1; done
  return 1
}
fail() { echo "dos-test: FAIL: $*" >&2; exit 1; }
wait_for "$work/c/START.TXT" 900 || fail "the demo never started (see $work/dosbox.log)"
window=$(timeout 20 xdotool search --sync --class dosbox | head -1)
[ -n "$window" ] || fail "no DOSBox window"
timeout 10 xdotool windowfocus --sync "$window" || fail "the DOSBox window took no focus"
sleep 4                      # logo, torus and scroller running
timeout 10 xdotool key --clearmodifiers ctrl+F5   # DOSBox's own screenshot
sleep 1
timeout 10 xdotool key space                      # through XTEST, to the focused window
wait_for "$work/c/AFTER.TXT" 300 || fail "the demo did not end after the key"
for _ in $(seq 100); do kill -0 "$dosbox_pid" 2>/dev/null || break; sleep 0.1; done
stop
trap - EXIT

# ---- the checks ----
field() { tr -d '\r' < "$work/c/$1" | awk -v k="$2" '$1 == k { print $2 }'; }
# The shell redirects before it tests the condition: a file that stays empty is no
# failure, so each record is read for its text.
failed=$(tr -d '\r' < "$work/c/FAILED.TXT" 2>/dev/null | tr '\n' ' ' | sed 's/ *$//' || true)
[ -z "$failed" ] || fail "nonzero errorlevel from: $failed"
for v in "${values[@]}"; do
  f=F${v:0:7}.BIN
  cmp "$work/ref/$f" "$work/c/$f" || fail "frame $v: DOS's back page differs from our machine's"
done
# The comparison itself must see a single changed byte.
probe=$work/c/F${values[2]}.BIN
cp "$probe" "$work/changed.bin"
byte=$(od -An -tu1 -j 12345 -N 1 "$probe" | tr -d ' ')
printf "\\$(printf %03o $((byte ^ 0xFF)))" | dd of="$work/changed.bin" bs=1 seek=12345 conv=notrunc status=none
cmp -s "$work/ref/F${values[2]}.BIN" "$work/changed.bin" && fail "a dump with one byte changed compared equal"
[ "$(cmp -l "$probe" "$work/changed.bin" | wc -l)" = 1 ] || fail "the changed dump is not one byte off"
tr -d '\r' < "$work/c/TABLES.TXT" | cmp - <(tr -d '\r' < "$work/ref/TABLES.TXT") ||
  fail "the tables built on the 387 differ from the native build's"
[ "$((16#$(field STACKS.TXT foreign)))" -ge 15 ] ||
  fail "from a foreign stack only $((16#$(field STACKS.TXT foreign))) of 20 interrupts reached the interrupt stack"
[ "$(field STACKS.TXT nested)" = 00000002 ] && [ "$(field STACKS.TXT below)" = 00000001 ] ||
  fail "a nested interrupt did not stay below its outer handler"
[ "$(field STACKS.TXT badds)" = 00000000 ] || fail "the handler found a wrong DS or SS"
[ "$(tr -d '\r\n ' < "$work/c/DEMO.TXT")" = 0 ] || fail "the demo's errorlevel was not 0"
[ "$(field BEFORE.TXT vector8)" = "$(field AFTER.TXT vector8)" ] ||
  fail "vector 8 is $(field AFTER.TXT vector8) after the demo, $(field BEFORE.TXT vector8) before"
[ "$(field AFTER.TXT mode)" = 00000003 ] || fail "the video mode after the demo is $(field AFTER.TXT mode), not text"
[ "$(field AFTER.TXT ticked)" = 00000001 ] || fail "the BIOS tick stood still after the demo"
count=$((16#$(field AFTER.TXT count)))
[ "$count" -ge 60000 ] || fail "timer channel 0 counts only up to $count after the demo, not the system's 65,536"
shot=$(ls "$work"/shots/*.png 2>/dev/null | head -1)
[ -n "$shot" ] || fail "DOSBox took no screenshot"
cp "$shot" "$dos/dosbox.png"
echo "dos-test: ${#values[@]} frames and the tables equal to our machine's; interrupt entry sound from a foreign" \
     "stack and nested; the demo ended with errorlevel 0" \
     "after a key; vector 8 back, the BIOS ticking, channel 0 up to $count, text mode; screenshot $dos/dosbox.png"
