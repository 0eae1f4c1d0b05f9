#!/usr/bin/env bash
# Sweeps the demo's two counts over a grid, each pair a short headless run of NEW (for
# instance the sanitizer build, build-asan/egatorus), against OLD, a build before a
# change: where OLD ends normally NEW must give the same frames; wherever, NEW must end
# by itself, normally or with the machine's clean stop (status 3), never crash or hang.
#   scripts/sweep-counts.sh OLD NEW [FRAMES] [JOBS]
# The grid: every delayTime below 1,000 against a set of bottomTimes, and every
# bottomTime below 1,000 against the default and the largest delayTime.
set -eu
old=$1 new=$2 frames=${3:-30} jobs=${4:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  for d in $(seq 0 999); do for b in 0 1 5 500 754 2000 10400 40000 65535; do echo "$d $b"; done; done
  for b in $(seq 0 999); do for d in 5200 65535; do echo "$d $b"; done; done
} >"$work/pairs"
one() { # old new frames work d b: one line, "ok", "stop" or a fault
  local old=$1 new=$2 frames=$3 work=$4 d=$5 b=$6 so sn
  set +e
  # In subshells, so that a crash of a build is its status here, not a line of noise.
  (timeout 120 "$new" --headless --frames "$frames" --frame-hashes -- "$d" "$b" >"$work/n.$d.$b"; exit $?) 2>/dev/null
  sn=$?
  (timeout 120 "$old" --headless --frames "$frames" --frame-hashes -- "$d" "$b" >"$work/o.$d.$b"; exit $?) 2>/dev/null
  so=$?
  set -e
  if [ "$sn" -eq 0 ] && [ "$so" -eq 0 ]; then
    cmp -s "$work/o.$d.$b" "$work/n.$d.$b" && echo "ok $d $b" || echo "DIFFER $d $b"
  elif [ "$sn" -eq 3 ] && [ "$so" -ne 0 ]; then echo "stop $d $b (old: $so)"
  elif [ "$sn" -eq 3 ]; then echo "STOPPED-BUT-OLD-RAN $d $b"
  else echo "FAULT $d $b (new: $sn, old: $so)"; fi
  rm -f "$work/n.$d.$b" "$work/o.$d.$b"
}
export -f one
xargs -P "$jobs" -L 1 bash -c 'one "$0" "$1" "$2" "$3" $4 $5' "$old" "$new" "$frames" "$work" <"$work/pairs" >"$work/out"
sort "$work/out" | awk '{print $1}' | uniq -c
grep -v '^ok\|^stop' "$work/out" || true
! grep -qv '^ok\|^stop' "$work/out"
