#!/usr/bin/env bash
# Installs the Debian packages the build needs, or says how to. With "fuzz", also the
# compiler and run-time of the song fuzzer (clang 14 and its libFuzzer).
set -eu
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
pkgs=(cmake g++ make pkg-config libsdl2-dev libpng-dev libgif-dev libgtest-dev libbenchmark-dev libadplug-dev)
[ "${1:-}" = fuzz ] && pkgs+=(clang-14 libclang-rt-14-dev)
for p in "${pkgs[@]}"; do
  have_pkg "$p" || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y "${need[@]}" >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y "${need[@]}"; }
else
  echo "missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${need[*]}" >&2
  exit 1
fi
