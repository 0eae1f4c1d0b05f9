#!/usr/bin/env bash
# Compares the frames of two builds: the hash of every displayed frame, on the VGA, the
# EGA and with odd split counts, with the accelerated and the reference beam.
#   scripts/compare-frames.sh OLD_EGATORUS NEW_EGATORUS [FRAMES]
# A build without --reference-beam is compared with its accelerated frames.
set -eu
old=$1 new=$2 frames=${3:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
hashes() { # binary, options...
  local bin=$1; shift
  "$bin" --headless --frames "$frames" --frame-hashes "$@"
}
for cfg in "vga|" "ega|--ega" "counts 3000 8000|-- 3000 8000"; do
  name=${cfg%%|*}
  read -r -a opts <<<"${cfg#*|}"
  hashes "$old" "${opts[@]}" >"$work/old"
  for beam in accelerated reference; do
    extra=()
    [ "$beam" = reference ] && extra=(--reference-beam)
    hashes "$new" "${extra[@]}" "${opts[@]}" >"$work/new"
    if cmp -s "$work/old" "$work/new"; then
      echo "same    $name, $beam beam: $(wc -l <"$work/new") frames, $(md5sum <"$work/new" | cut -c1-12)"
    else
      echo "DIFFER  $name, $beam beam: $(cmp "$work/old" "$work/new" | head -1)"
      status=1
    fi
  done
done
exit $status
