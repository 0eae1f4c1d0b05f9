#!/bin/sh
# Host instructions, counted by callgrind (these machines have no hardware counters):
# the machine's unit costs (BUILD/bench/count_ops) and a displayed frame of the demo
# headless, on the VGA and the EGA. Each figure is the difference of two runs that
# differ only in how much of it they do, so that the start and the end cancel.
#   bench/count_instructions.sh [BUILD [BEFORE]]     (default: build)
# With BEFORE, a second build folder (an earlier commit built with its own count_ops),
# each figure is given for both, side by side.
#
# A unit's figure is given twice: as measured, with its share of the scan lines that
# began while the operations ran (the beam takes each line as the first operation
# after its start finds it), and alone, with that share taken out at the measured cost
# of a line. A build whose count_ops does not say how many lines began gives only the
# first.
set -eu
build=${1:-build}
before=${2:-}
command -v valgrind >/dev/null || { echo "count_instructions: needs valgrind" >&2; exit 1; }
for b in "$build" $before; do
    [ -x "$b/egatorus" ] && [ -x "$b/bench/count_ops" ] ||
        { echo "count_instructions: $b has no egatorus and bench/count_ops" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Instructions of one callgrind run; prints "IR UNITS LINES" (from the program's
# "units N" and "lines N", 0 when it prints none).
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
    lines=$(sed -n 's/^lines \([0-9]*\)$/\1/p' "$tmp/stdout")
    echo "$ir ${units:-0} ${lines:--1}"
}

# The figures of one build, one per line: "WHAT|MEASURED|ALONE".
figures() { # build
    b=$1
    line=
    for unit in "scanline countedFrames 20 220 one scan-out line, nothing drawn" \
        "out countedOut 10000 110000 a quiet OUT" \
        "videostore countedVideoStore 10000 110000 a video byte store (write mode 2)" \
        "shortrun countedShortRun 10000 110000 two words stored (write mode 2, REP STOSW)" \
        "farread countedFarRead 10000 110000 a far read (conventional memory)" \
        "clear countedClear 100 1100 the clear of the 3D area (5,200 bytes)"; do
        # shellcheck disable=SC2086
        set -- $unit
        kind=$1 fn=$2 small=$3 large=$4
        shift 4
        what=$*
        # An earlier build's count_ops may not have this kind: no figure for it.
        if ! "$b/bench/count_ops" "$kind" 1 >/dev/null 2>&1; then
            echo "$what|-|-1"
            continue
        fi
        x=$(count "$fn" "$b/bench/count_ops" "$kind" "$small")
        y=$(count "$fn" "$b/bench/count_ops" "$kind" "$large")
        r=$(echo "$x $y" | awk -v line="$line" -v kind="$kind" '{
            each = ($4 - $1) / ($5 - $2)
            if (kind == "scanline" || $3 < 0 || line == "") alone = (kind == "scanline" ? each : -1)
            else alone = ($4 - $1 - ($6 - $3) * line) / ($5 - $2)
            printf "%.1f %.1f", each, alone }')
        [ "$kind" = scanline ] && line=${r%% *}
        echo "$what|${r% *}|${r#* }"
    done
    for adapter in vga ega; do
        flag=
        [ "$adapter" = ega ] && flag=--ega
        # shellcheck disable=SC2086
        x=$(count "" "$b/egatorus" --headless $flag --frames 1000)
        # shellcheck disable=SC2086
        y=$(count "" "$b/egatorus" --headless $flag --frames 2000)
        echo "$x $y" | awk -v what="a displayed frame, $adapter (frames 1,000-2,000)" \
            '{ printf "%s|%.0f|-1\n", what, ($4 - $1) / 1000 }'
    done
}

figures "$build" >"$tmp/now"
if [ -z "$before" ]; then
    awk -F'|' '{ printf "%-46s %10s", $1, $2; if ($3 >= 0) printf "   alone %8s", $3; print "" }' "$tmp/now"
else
    figures "$before" >"$tmp/before"
    printf "%-46s %21s   %21s\n" "instructions" "$before" "$build"
    paste -d'|' "$tmp/before" "$tmp/now" | awk -F'|' '{
        b = ($3 >= 0) ? sprintf("%s (%s)", $2, $3) : $2
        n = ($6 >= 0) ? sprintf("%s (%s)", $5, $6) : $5
        printf "%-46s %21s   %21s\n", $1, b, n }'
    echo "(in brackets: the operation alone, without its share of the scan lines)"
fi
