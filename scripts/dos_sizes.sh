#!/usr/bin/env bash
# Prints a DOS program's sizes from its linked ELF: code, constants and data, bss, and
# the margin left in the 64 KiB data segment for the near heap and the stack.
set -eu
elf=$1 exe=$2
sym() { local v; v=$(nm "$elf" | awk -v s="$1" '$3 == s { print $1 }'); echo $((16#$v)); }
code=$(sym __code_size) data=$(sym __rodata_data_size)
bss=$(( $(sym __bss_end) - $(sym __bss_start) ))
heap=$(( $(sym __heap_end) - $(sym __heap_start) ))
margin=$(( 0xFFF0 - $(sym __bss_end) ))
printf '%s: %d bytes; code %d, constants and data %d, bss %d (with the interrupt stack); margin %d (near heap %d, stack %d)\n' \
  "$(basename "$exe")" "$(stat -c %s "$exe")" "$code" "$data" "$bss" "$margin" "$heap" $((margin - heap))
