#!/usr/bin/env bash
# Does the song change a frame? Every displayed frame of a run with --music against the
# same run without it: long runs on the VGA and the EGA with the demo's counts and a few
# others, then the counts over a grid of the sweep's kind (scripts/sweep-counts.sh),
# short runs each. The first frames may stand one frame apart (the driver's start-up
# moves the demo's mode set within its frame); from the sixth frame on, every frame
# must be the same, in the same order.
#   scripts/music-frames.sh [EGATORUS] [FRAMES] [GRID_FRAMES] [JOBS]
# Counted apart: "misses", where the frame loop itself misses flips without the song
# (its drawing takes the whole frame), so that any time taken at all, a clock
# interrupt's included, moves which flips it misses; "stops", where the machine stops
# the demo with the song and without it (a raster handler nested past its stack);
# "starved", where it does so, or the demo does not end after its key, only with the
# song: there the raster handler nests into itself and leaves its own loop a sliver of
# the processor, which the clock's interrupts take.
set -eu
bin=${1:-build/egatorus} frames=${2:-20000} grid=${3:-300} jobs=${4:-$(nproc)}
song=$(cd "$(dirname "$0")/.." && pwd)/assets/music/egatorus.d00
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one() { # bin song frames work adapter d b: one line
  local bin=$1 song=$2 frames=$3 work=$4 adapter=$5 d=$6 b=$7 sp sm flips
  local -a opts=()
  [ "$adapter" = ega ] && opts=(--ega)
  local tag="$work/$adapter.$d.$b.$frames"
  set +e
  (timeout 600 "$bin" --headless --frames "$frames" --frame-hashes --stats "${opts[@]}" -- "$d" "$b" >"$tag.p" 2>"$tag.ps"; exit $?) 2>/dev/null
  sp=$?
  (timeout 600 "$bin" --headless --frames "$frames" --frame-hashes --music "$song" "${opts[@]}" -- "$d" "$b" >"$tag.m" 2>/dev/null; exit $?) 2>/dev/null
  sm=$?
  set -e
  flips=$(awk '/^flips:/ {print $2}' "$tag.ps")
  if [ "$sp" -ne 0 ] && [ "$sm" -ne 0 ]; then
    echo "stops $adapter $d $b (without the song: $sp, with it: $sm)"
  elif [ "$sp" -ne 0 ] || [ "$sm" -ne 0 ]; then
    echo "starved $adapter $d $b (without the song: $sp, with it: $sm)"
  else
    # The first five frames aside, a shift of -1, 0 or 1 under which every frame agrees.
    local verdict
    verdict=$(awk 'NR == FNR { p[FNR] = $2; n = FNR; next } { m[FNR] = $2 }
      END { for (s = -1; s <= 1; ++s) { bad = 0; for (i = 6; i <= n - 2; ++i) if (p[i] != m[i + s]) ++bad;
              if (bad == 0) { print "same"; exit } if (best == "" || bad < best) best = bad }
            print best }' "$tag.p" "$tag.m")
    if [ "$verdict" = same ]; then echo "same $adapter $d $b"
    elif [ "${flips:-0}" -lt $((frames - 6)) ]; then echo "misses $adapter $d $b ($verdict frames differ; the loop makes $flips flips in $frames frames without the song)"
    else echo "DIFFER $adapter $d $b ($verdict frames)"; fi
  fi
  rm -f "$tag".*
}
export -f one
{
  for cfg in "vga 5200 10400" "ega 5200 10400" "vga 3000 8000" "vga 500 10400" "ega 111 10400"; do echo "$frames $cfg"; done
  for d in $(seq 0 37 999); do for b in 0 1 5 500 754 2000 10400 40000 65535; do echo "$grid vga $d $b"; done; done
  for b in $(seq 0 37 999); do for d in 5200 65535; do echo "$grid vga $d $b"; done; done
  for d in $(seq 0 111 999); do for b in 2000 10400 40000; do echo "$grid ega $d $b"; done; done
} >"$work/runs"
xargs -P "$jobs" -L 1 bash -c 'one "$0" "$1" "$3" "$2" "$4" "$5" "$6"' "$bin" "$song" "$work" <"$work/runs" >"$work/out"
echo "long runs, $frames frames each:"
for cfg in "vga 5200 10400" "ega 5200 10400" "vga 3000 8000" "vga 500 10400" "ega 111 10400"; do
  grep " $cfg\b" "$work/out" | head -1
done
echo "the grid, $grid frames each:"
sort "$work/out" | awk '{print $1}' | uniq -c
grep -v '^same' "$work/out" | sort || true
! grep -q '^DIFFER' "$work/out"
