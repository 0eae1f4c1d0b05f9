#!/usr/bin/env bash
# Prints a DOS program's sizes from its linked ELF: code, constants and data, bss, and
# the margin left in the 64 KiB data segment for the near heap and the stack.
#
#     scripts/dos_sizes.sh PROGRAM.elf PROGRAM.EXE [README.md]
#
# With a README, also holds the sizes it states for the program against these (in KB of
# 1,024 bytes, one decimal, as it writes them) and fails when one differs.
set -eu
elf=$1 exe=$2 readme=${3:-}
sym() { local v; v=$(nm "$elf" | awk -v s="$1" '$3 == s { print $1 }'); echo $((16#$v)); }
code=$(sym __code_size) data=$(sym __rodata_data_size)
bss=$(( $(sym __bss_end) - $(sym __bss_start) ))
heap=$(( $(sym __heap_end) - $(sym __heap_start) ))
margin=$(( 0xFFF0 - $(sym __bss_end) ))
stack=$((margin - heap))
printf '%s: %d bytes; code %d, constants and data %d, bss %d (with the interrupt stack); margin %d (near heap %d, stack %d)\n' \
  "$(basename "$exe")" "$(stat -c %s "$exe")" "$code" "$data" "$bss" "$margin" "$heap" "$stack"
[ -n "$readme" ] || exit 0

# 12544 bytes: "12.3"; 8192: "8" (halves rounded up, a whole number without its ".0").
kb() { awk -v b="$1" 'BEGIN { t = int(b * 10 / 1024 + 0.5); printf (t % 10 ? "%.1f" : "%d"), t / 10 }'; }
# The README's words joined into one line, so that a phrase may wrap where it likes.
text=$(tr '\n' ' ' <"$readme" | tr -s ' ')
status=0
for phrase in "they are $(kb "$code") KB of code, $(kb "$data") KB of constants and data and $(kb "$bss") KB of bss" \
              "leaves $(kb "$margin") KB of its data segment: $(kb "$heap") KB for the near heap and the $(kb "$stack") KB stack"; do
  case $text in
    *"$phrase"*) ;;
    *) echo "dos-test: FAIL: $readme should say, of $(basename "$exe"): \"$phrase\"" >&2; status=1 ;;
  esac
done
exit $status
