#!/usr/bin/env bash
# Installs the Debian packages the build needs, or says how to. Elsewhere (no dpkg or
# apt-get), or with EGATORUS_NO_DEPS=1, it installs nothing and leaves finding the
# libraries to CMake. Optional packages (the window, the benchmarks) are installed
# when they can be, and their absence never stops the build.
set -eu
if [ "${EGATORUS_NO_DEPS:-0}" = 1 ]; then exit 0; fi
if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "deps: not a Debian system; install cmake, a C++20 compiler, libpng, giflib, AdPlug, FFmpeg's libraries and GoogleTest" \
       "(optionally SDL2 and Google Benchmark) yourself, or set EGATORUS_NO_DEPS=1" >&2
  exit 0
fi
required=(cmake g++ make pkg-config libpng-dev libgif-dev libgtest-dev libadplug-dev
          libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev)
optional=(libsdl2-dev libbenchmark-dev)
# Packages asked for only by their own targets: the song fuzzer's compiler and
# run-time, the web page's compiler and browser, and what the DOS program and its test
# in DOSBox need (the 32-bit headers, DOSBox, a virtual X server and a key sender, and
# Node for DOSBox-X), and the Debian package's dpkg-shlibdeps and desktop-file-validate.
# `make test` asks for none of them.
case "${1:-}" in
  fuzz) required+=(clang-14 libclang-rt-14-dev) ;;
  format) required=(clang-format); optional=() ;;
  web) required=(emscripten); optional=() ;;
  web-test) required=(chromium); optional=() ;;
  dos) required=(g++ g++-multilib binutils make); optional=(dosbox xvfb xdotool nodejs) ;;
  deb) required+=(dpkg-dev desktop-file-utils) ;;
esac
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing() { local p; for p in "$@"; do have_pkg "$p" || echo "$p"; done; }
mapfile -t need < <(missing "${required[@]}")
mapfile -t want < <(missing "${optional[@]}")
[ ${#need[@]} -eq 0 ] && [ ${#want[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then as_root=()
elif command -v sudo >/dev/null 2>&1; then as_root=(sudo)
else
  [ ${#need[@]} -eq 0 ] && { echo "deps: optional packages missing: ${want[*]}" >&2; exit 0; }
  echo "deps: missing packages; install them as root with:" >&2
  echo "  apt-get install -y ${need[*]} ${want[*]}" >&2
  exit 1
fi
install() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "$@" >/dev/null 2>&1 ||
    { "${as_root[@]}" apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "$@" >/dev/null; }
}
if [ ${#need[@]} -gt 0 ]; then
  echo "deps: installing ${need[*]}"
  install "${need[@]}"
fi
for p in "${want[@]}"; do
  install "$p" || echo "deps: optional package $p could not be installed; building without it" >&2
done
