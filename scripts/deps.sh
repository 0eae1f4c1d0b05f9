#!/usr/bin/env bash
# Installs the Debian packages the build needs, or says how to. Elsewhere (no dpkg or
# apt-get), or with EGATORUS_NO_DEPS=1, it installs nothing and leaves finding the
# libraries to CMake. Optional packages (the window, the benchmarks) are installed
# when they can be, and their absence never stops the build.
#
# The page's FM synthesis is the native program's: the Nuked OPL3 core of the library
# behind libadplug-dev, built for WebAssembly from that library's Debian source package.
# `deps.sh web` fetches it into the cache below, and `deps.sh fm-source` prints where it
# is (fetching it first when it is not there yet).
set -eu

# The source package, pinned to the version of libadplug-dev that the native program
# links, with the SHA-256 of each of its files.
fm_package=adplug
fm_version=2.3.3+dfsg-2
fm_sums='900c50fba37097c1307d6d537bf4f86a819ec6355a67ba2ab23f9a7bf56fa4a1  adplug_2.3.3+dfsg-2.dsc
ab3fdf20a1a7ae31da9064d70b5f5f5ce8f2d0252f5e8f5c0773f08b93863486  adplug_2.3.3+dfsg.orig.tar.xz
7349ef9c534c763e5a27ae350330e482d03684a22b08d305b321ebbe3c106f8e  adplug_2.3.3+dfsg-2.debian.tar.xz'
fm_dir="${XDG_CACHE_HOME:-$HOME/.cache}/egatorus/$fm_package-$fm_version"

# apt-get source through an apt of our own: the machine's Debian sources with their
# binary entries made source entries, and lists, caches and state in a temporary folder.
# The system's configuration and its lists are read, never written.
fetch_fm_source() {
  [ -f "$fm_dir/src/nukedopl.c" ] && return 0
  if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-source >/dev/null 2>&1; then
    echo "deps: fetching the FM synthesis's source needs apt-get and dpkg-source (dpkg-dev)" >&2
    return 1
  fi
  local installed
  installed=$(dpkg-query -W -f='${Version}' libadplug-dev 2>/dev/null || true)
  if [ -n "$installed" ] && [ "$installed" != "$fm_version" ]; then
    echo "deps: libadplug-dev is $installed here but the page's FM source is pinned to $fm_version;" \
         "the page's sound may differ from the native program's" >&2
  fi
  local tmp
  tmp=$(mktemp -d) || return 1
  # shellcheck disable=SC2064 # the folder is known now
  trap "rm -rf '$tmp'; trap - RETURN" RETURN
  mkdir -p "$tmp/sources.list.d" "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/state" "$tmp/get" ||
    return 1
  local f n=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$tmp/sources.list.d/$(basename "$f")" || return 1
    n=$((n + 1))
  done
  # The one-line form, where a machine still has it.
  if [ -f /etc/apt/sources.list ] && grep -qE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$tmp/sources.list"
    n=$((n + 1))
  else
    : >"$tmp/sources.list"
  fi
  if [ "$n" -eq 0 ]; then
    echo "deps: no Debian sources in /etc/apt to fetch $fm_package's source from" >&2
    return 1
  fi
  # As root, apt downloads as its own unprivileged user, who must write the folders.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chmod 755 "$tmp"
    chown -R _apt "$tmp/lists/partial" "$tmp/get"
  fi
  local apt=(apt-get -q -o "Dir::Etc::sourcelist=$tmp/sources.list" -o "Dir::Etc::sourceparts=$tmp/sources.list.d"
             -o "Dir::State=$tmp/state" -o "Dir::State::lists=$tmp/lists" -o "Dir::Cache=$tmp/cache")
  echo "deps: fetching the source of $fm_package $fm_version (the FM synthesis of the page)" >&2
  "${apt[@]}" update >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; echo "deps: apt-get update failed" >&2; return 1; }
  (cd "$tmp/get" && "${apt[@]}" --download-only source "$fm_package=$fm_version") >"$tmp/log" 2>&1 ||
    { cat "$tmp/log" >&2; echo "deps: apt-get source $fm_package=$fm_version failed" >&2; return 1; }
  if ! (cd "$tmp/get" && printf '%s\n' "$fm_sums" | sha256sum --check --strict --quiet); then
    echo "deps: the source of $fm_package $fm_version does not have its pinned checksums" >&2
    return 1
  fi
  # dpkg-source checks the tarballs against the .dsc and applies Debian's patches; it
  # runs nothing of the package.
  (cd "$tmp/get" && dpkg-source -q -x "${fm_package}_$fm_version.dsc" src) >"$tmp/log" 2>&1 ||
    { cat "$tmp/log" >&2; echo "deps: unpacking $fm_package $fm_version failed" >&2; return 1; }
  mkdir -p "$(dirname "$fm_dir")" || return 1
  # In place in one step, so that a run cut short leaves no half a source.
  mv -T "$tmp/get/src" "$fm_dir" 2>/dev/null || [ -f "$fm_dir/src/nukedopl.c" ]
}

if [ "${1:-}" = fm-source ]; then
  fetch_fm_source || exit 1
  echo "$fm_dir"
  exit 0
fi
if [ "${EGATORUS_NO_DEPS:-0}" = 1 ]; then exit 0; fi
if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "deps: not a Debian system; install cmake, a C++20 compiler, libpng, giflib, AdPlug, FFmpeg's libraries and GoogleTest" \
       "(optionally SDL2, the X11 and Xext headers and Google Benchmark) yourself, or set EGATORUS_NO_DEPS=1" >&2
  exit 0
fi
required=(cmake g++ make pkg-config libpng-dev libgif-dev libgtest-dev libadplug-dev
          libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev)
optional=(libsdl2-dev libx11-dev libxext-dev libbenchmark-dev xvfb)
# Packages asked for only by their own targets: the song fuzzer's compiler and
# run-time, the web page's compiler and browser, and what the DOS program and its test
# in DOSBox need (the 32-bit headers, DOSBox, a virtual X server and a key sender, and
# Node for DOSBox-X), and the Debian package's dpkg-shlibdeps and desktop-file-validate.
# `make test` asks for none of them.
case "${1:-}" in
  fuzz) required+=(clang-14 libclang-rt-14-dev) ;;
  format) required=(clang-format); optional=() ;;
  web) required=(emscripten dpkg-dev xz-utils); optional=() ;;
  web-test) required=(chromium); optional=() ;;
  dos) required=(g++ g++-multilib binutils make); optional=(dosbox xvfb xdotool nodejs) ;;
  deb) required+=(dpkg-dev desktop-file-utils) ;;
esac
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing() { local p; for p in "$@"; do have_pkg "$p" || echo "$p"; done; }
mapfile -t need < <(missing "${required[@]}")
mapfile -t want < <(missing "${optional[@]}")
if [ ${#need[@]} -eq 0 ] && [ ${#want[@]} -eq 0 ]; then
  if [ "${1:-}" = web ]; then fetch_fm_source || exit 1; fi
  exit 0
fi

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
if [ "${1:-}" = web ]; then fetch_fm_source || exit 1; fi
