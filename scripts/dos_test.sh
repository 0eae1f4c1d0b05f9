#!/usr/bin/env bash
# The DOS programs in DOSBox under a virtual X server, checked against our machine:
#
#     scripts/dos_test.sh [BUILD]     (make dos-test)
#
# First the README's sizes of the demo must be the built program's (scripts/dos_sizes.sh).
# DOSBox runs, from a generated configuration (an AdLib and no other sound, fixed
# cycles, a mounted folder, a mapper file that puts the raw OPL capture on F6): the
# table probe, the frame probe for several frame-counter values, the interrupt-entry
# probe, the timer probe, the demo with its song beside it, the timer probe again, then
# the demo beside a damaged song and the demo with none, recording errorlevels and what
# each demo says. While the demo with the song runs, the capture is on, DOSBox's own
# screenshot is taken and a key is sent through XTEST; the other two demos end on keys.
# Then every plane dump must equal our machine's byte for byte (and a dump with one byte
# changed must not), the tables' checksums must equal the native build's, interrupts
# from a foreign stack and nested ones must find the program's segments and a stack of
# its own (tools/dos/stack_probe.cpp), the demos' errorlevels must be 0, the FM writes
# DOSBox captured must be our machine's for the same song and subsong, write for write
# and within a tick of their times, up to the song's stop, and after it the chip must
# only have been silenced (tools/checks/opl_capture_check.cpp); the damaged song must be
# refused in one line and the two others say nothing; after the demo vectors 8 and 70h
# must be what they were, the clock's periodic interrupt off, the BIOS tick advancing
# with channel 0 back at the system's full count, and the video mode text. Every
# process started here is ended by its id; the whole run is bounded to about two
# minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
dos=$build/dos
work=$dos/test
values=(0 1 1000 4444 77777 31337)
test_name=dos-test
source scripts/dosbox_lib.sh
need_tools dosbox Xvfb xdotool

# The sizes the README states of the demo are the built program's.
scripts/dos_sizes.sh "$dos/EGATORUS.elf" "$dos/EGATORUS.EXE" README.md

rm -rf "$work"
mkdir -p "$work/c" "$work/ref" "$work/shots"
cp "$dos"/EGATORUS.EXE "$dos"/FRAMES.EXE "$dos"/TABLES.EXE "$dos"/TIMER.EXE "$dos"/STACKS.EXE "$work/c/"
cp assets/music/egatorus.d00 "$work/c/EGATORUS.D00"
mkdir -p "$work/c/BAD" "$work/c/NOSONG"
cp "$dos"/EGATORUS.EXE "$work/c/BAD/" && cp "$dos"/EGATORUS.EXE "$work/c/NOSONG/"
head -c 2000 assets/music/egatorus.d00 >"$work/c/BAD/EGATORUS.D00" # cut short: its tracks run past its end
"$build/tools/dos_reference" "$work/ref" "${values[@]}"

abs=$(cd "$work" && pwd)
# The raw OPL capture on F6 (SDL's key 287), which a key sender reaches as the
# screenshot's key (Ctrl+F5). A mapper file replaces every default binding, so it names
# the keys the test sends too: space for the demos, Ctrl for the screenshot.
cat > "$work/mapper.map" <<'MAP'
key_space "key 32"
mod_1 "key 306"
mod_1 "key 305"
hand_scrshot "key 286 mod1"
hand_caprawopl "key 287"
MAP
dosbox_conf svga_s3 "$abs/c" "$abs/shots" opl "$abs/mapper.map" \
  "TABLES.EXE TABLES.TXT" "if errorlevel 1 echo tables>>FAILED.TXT" \
  "FRAMES.EXE ${values[*]}" "if errorlevel 1 echo frames>>FAILED.TXT" \
  "STACKS.EXE STACKS.TXT" "if errorlevel 1 echo stacks>>FAILED.TXT" \
  "TIMER.EXE BEFORE.TXT" "if errorlevel 1 echo timer-before>>FAILED.TXT" \
  "echo running>START.TXT" "EGATORUS.EXE >SONG.TXT" \
  "if errorlevel 1 echo demo>>FAILED.TXT" "if not errorlevel 1 echo 0>DEMO.TXT" \
  "TIMER.EXE AFTER.TXT" "if errorlevel 1 echo timer-after>>FAILED.TXT" \
  "echo running>BADSTART.TXT" "BAD\\EGATORUS.EXE >BAD.TXT" "if errorlevel 1 echo demo-bad>>FAILED.TXT" \
  "echo running>NOSTART.TXT" "NOSONG\\EGATORUS.EXE >NOSONG.TXT" "if errorlevel 1 echo demo-nosong>>FAILED.TXT" \
  "echo done>END.TXT" >"$work/dosbox.conf"

trap stop_dosbox EXIT
start_display "$work"
start_dosbox "$abs" "$work/dosbox.conf" "$work/dosbox.log"
wait_for "$work/c/START.TXT" 900 || fail "the demo never started (see $work/dosbox.log)"
focus_dosbox
send_key F6    # the capture, from the song's first note
sleep 5        # logo, torus, scroller and song running
send_key --clearmodifiers ctrl+F5   # DOSBox's own screenshot
sleep 1
send_key space                      # through XTEST, to the focused window
wait_for "$work/c/BADSTART.TXT" 300 || fail "the demo did not end after the key"
sleep 3
send_key space
wait_for "$work/c/NOSTART.TXT" 300 || fail "the demo beside a damaged song did not end after the key"
sleep 3
send_key space
wait_for "$work/c/END.TXT" 300 || fail "the demo without a song did not end after the key"
for _ in $(seq 100); do kill -0 "$dosbox_pid" 2>/dev/null || break; sleep 0.1; done
stop_dosbox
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
[ "$(field BEFORE.TXT vector70)" = "$(field AFTER.TXT vector70)" ] ||
  fail "vector 70h is $(field AFTER.TXT vector70) after the demo, $(field BEFORE.TXT vector70) before"
[ $((16#$(field AFTER.TXT clockb) & 0x40)) = 0 ] || fail "the clock's periodic interrupt is still on after the demo"
[ "$(field AFTER.TXT mode)" = 00000003 ] || fail "the video mode after the demo is $(field AFTER.TXT mode), not text"
[ "$(field AFTER.TXT ticked)" = 00000001 ] || fail "the BIOS tick stood still after the demo"
count=$((16#$(field AFTER.TXT count)))
[ "$count" -ge 60000 ] || fail "timer channel 0 counts only up to $count after the demo, not the system's 65,536"
said() { tr -d '\r' < "$work/c/$1"; }
[ -z "$(said SONG.TXT)" ] || fail "the demo with its song said: $(said SONG.TXT)"
[ -z "$(said NOSONG.TXT)" ] || fail "the demo without a song said: $(said NOSONG.TXT)"
[ "$(said BAD.TXT | wc -l)" = 1 ] && said BAD.TXT | grep -q 'EGATORUS.D00: not a song the player takes' ||
  fail "beside a damaged song the demo said: $(said BAD.TXT)"
captures=$(ls "$work"/shots/*.dro 2>/dev/null)
[ "$(echo "$captures" | grep -c .)" = 1 ] || fail "DOSBox made $(echo "$captures" | grep -c .) OPL captures, not one"
opl=$("$build/tools/opl_capture_check" "$captures" assets/music/egatorus.d00) || fail "the FM writes in DOSBox are not our machine's"
shot=$(ls "$work"/shots/*.png 2>/dev/null | head -1)
[ -n "$shot" ] || fail "DOSBox took no screenshot"
cp "$shot" "$dos/dosbox.png"
echo "dos-test: ${#values[@]} frames and the tables equal to our machine's; interrupt entry sound from a foreign" \
     "stack and nested; the demo ended with errorlevel 0" \
     "after a key; vectors 8 and 70h back, the clock's interrupt off, the BIOS ticking, channel 0 up to $count, text mode;" \
     "${opl#opl_capture_check: }; the damaged song refused in one line; screenshot $dos/dosbox.png"
