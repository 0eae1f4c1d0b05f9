#!/usr/bin/env bash
# The Debian package made by `make deb`, checked as a user would get it, never touching
# the system: its fields (Depends from dpkg-shlibdeps, the opened libraries as
# Recommends, each a package this system has), its files, its desktop entry; then
# unpacked into a temporary root, the program run from there: --version, and a short
# headless run that finds the song installed beside it.
#
#     packaging/deb_test.sh [BUILD]      (default build)
set -euo pipefail
build=${1:-build}
shopt -s nullglob
debs=("$build"/package/egatorus_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "deb-test: expected one package in $build/package, found ${#debs[@]}" >&2; exit 1; }
deb=${debs[0]}
root=$(mktemp -d /tmp/egatorus-deb-XXXXXX)
trap 'rm -rf "$root"' EXIT
fail() { echo "deb-test: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = egatorus ] || fail "the package is named $(field Package)"
depends=$(field Depends)
recommends=$(field Recommends)
names() { sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$1" | tr -s ' ' '\n' | grep .; }
for p in libc6 libstdc++6 libpng16-16 libgif7 libadplug-2.3.3-0; do
  names "$depends" | grep -Fxq "$p" || fail "Depends lacks $p: $depends"
done
for p in libavcodec libavformat libavutil libswresample libsdl2-2.0; do
  names "$recommends" | grep -q "^$p" || fail "Recommends lacks $p: $recommends"
done
# Every package named is one this system has, so that the package would install here.
for p in $(names "$depends, $recommends"); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || fail "$p is not a package here"
done

expected="./usr/bin/egatorus
./usr/share/applications/egatorus.desktop
./usr/share/bash-completion/completions/egatorus
./usr/share/doc/egatorus/LICENSE
./usr/share/doc/egatorus/THIRD-PARTY-NOTICES.md
./usr/share/egatorus/egatorus.d00
./usr/share/icons/hicolor/256x256/apps/egatorus.png
./usr/share/man/man1/egatorus.1"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected" ] || fail "the package's files differ:
$(diff <(echo "$expected") <(echo "$files") || true)"

dpkg-deb -x "$deb" "$root"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/egatorus.desktop"
fi
egatorus=$root/usr/bin/egatorus
file "$egatorus" 2>/dev/null | grep -q 'not stripped' && fail "the program is not stripped"
"$egatorus" --version | grep -q '^egatorus ' || fail "--version"
run=$root/run
mkdir "$run"
(cd "$run" && "$egatorus" --headless --frames 70 --music egatorus.d00 --wav song.wav --screenshot shot.png 2>"$run/err")
[ ! -s "$run/err" ] || fail "the headless run said: $(cat "$run/err")"
[ -s "$run/shot.png" ] && [ -s "$run/song.wav" ] || fail "the headless run wrote no files"
# The song was found and played: the sound is not silence.
[ -n "$(tail -c +45 "$run/song.wav" | tr -d '\0' | head -c 1)" ] || fail "the installed song was not played"
echo "deb-test: $(basename "$deb"), $(du -k "$deb" | cut -f1) KB: Depends $depends; Recommends $recommends"
