#!/bin/sh
# Host instructions, counted by callgrind (these machines have no hardware counters):
# the machine's unit costs (build/bench/count_ops) and a displayed frame of the demo
# headless, on the VGA and the EGA. Each figure is the difference of two runs that
# differ only in how much of it they do, so that the start and the end cancel.
#   bench/count_instructions.sh [BUILD]      (default: build)
set -eu
build=${1:-build}
command -v valgrind >/dev/null || { echo "count_instructions: needs valgrind" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Instructions of one callgrind run; prints "IR UNITS" (units from the program's
# "units N" line, when it prints one).
count() { # toggle, then the command
    toggle=$1
    shift
    out="$tmp/cg.out"
    if [ -n "$toggle" ]; then
        valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$toggle" "$@" >"$tmp/stdout" 2>/dev/null
    else
        valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >"$tmp/stdout" 2>/dev/null
    fi
    ir=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out")
    units=$(sed -n 's/^units \([0-9]*\)$/\1/p' "$tmp/stdout")
    echo "$ir ${units:-0}"
}

# per KIND FUNCTION SMALL LARGE WHAT
per() {
    set -- "$@"
    a=$(count "$2" "$build/bench/count_ops" "$1" "$3")
    b=$(count "$2" "$build/bench/count_ops" "$1" "$4")
    echo "$a $b" | awk -v what="$5" '{ printf "%-44s %10.1f instructions\n", what, ($3 - $1) / ($4 - $2) }'
}

per out countedOut 10000 110000 "a quiet OUT"
per videostore countedVideoStore 10000 110000 "a video byte store (write mode 2)"
per farread countedFarRead 10000 110000 "a far read (conventional memory)"
per clear countedClear 100 1100 "the clear of the 3D area (5,200 bytes)"
per scanline countedFrames 20 220 "one scan-out line, nothing drawn"

for adapter in vga ega; do
    flag=
    [ "$adapter" = ega ] && flag=--ega
    # shellcheck disable=SC2086
    a=$(count "" "$build/egatorus" --headless $flag --frames 1000)
    # shellcheck disable=SC2086
    b=$(count "" "$build/egatorus" --headless $flag --frames 2000)
    echo "$a $b" | awk -v what="a displayed frame, $adapter (frames 1,000-2,000)" \
        '{ printf "%-44s %10.0f instructions\n", what, ($3 - $1) / 1000 }'
done
