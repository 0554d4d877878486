#!/usr/bin/env bash
# Qt 5 for 64-bit Windows (MinGW-w64), built from Debian's own qtbase source, the same Qt as the
# Linux build. Built once per machine into a cache outside the work tree, one folder per source
# version and configure line; a later run finds it there and builds nothing. Prints the Qt
# prefix (for CMAKE_PREFIX_PATH) on its last line.
#   tools/windows_qt.sh            JOBS parallel jobs for the build (8 if unset)
# The source comes through apt with a private configuration (a deb-src entry for the mirror and
# suite that apt already takes qtbase5-dev from, with its own lists and cache), so the
# machine's apt set-up is left as it is; apt checks the signatures.
set -euo pipefail

cache=${QV20_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/qv20-calibration-tool}
source_package=qtbase-opensource-src
jobs=${JOBS:-8}

# What the windows need: Core, Gui, Widgets and the windows platform with the windowsvista
# style; Test for the tests. No network, SQL, XML, printing, OpenGL or D-Bus. Debian's source
# has no wintab.h, hence no tablet events.
CONFIGURE=(-xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32-
  -release -shared -opensource -confirm-license
  -nomake examples -nomake tests
  -no-opengl -no-dbus -no-icu -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz
  -no-freetype -no-sql-sqlite -no-sql-odbc -no-feature-network -no-feature-tabletevent
  -no-direct2d -no-feature-sql -no-feature-xml -no-feature-concurrent -no-feature-printer)

say() { printf '==> %s\n' "$*" >&2; }

# The version of Debian's Qt on this machine, and the apt lines it comes from.
version=$(dpkg-query -W -f='${source:Version}' qtbase5-dev 2>/dev/null) || {
  echo "qtbase5-dev is not installed: run ./dev windows" >&2
  exit 1
}
key_text="$source_package $version ${CONFIGURE[*]}"
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-12)
home=$cache/qt5-mingw-w64/$version-$key
prefix=$home/prefix
if [ -f "$home/done" ]; then
  printf '%s\n' "$prefix"
  exit 0
fi

mkdir -p "$home"
exec 9>"$home/lock"
flock 9  # a second run waits for the first and then finds its build
if [ -f "$home/done" ]; then
  printf '%s\n' "$prefix"
  exit 0
fi

# deb-src lines for every archive apt lists qtbase5-dev's version in ("500 URI SUITE/COMPONENT
# ARCH Packages").
apt_sources() {
  apt-cache policy qtbase5-dev | awk -v v="$version" '
    NF == 3 && $1 == "***" { current = $2 == v; next }
    NF == 2 && $2 ~ /^[0-9]+$/ && $1 !~ /^[0-9]+$/ { current = $1 == v; next }
    current && $2 ~ /^[a-z]+:\/\// && $3 ~ /\// {
      split($3, sc, "/"); print "deb-src " $2 " " sc[1] " " sc[2] }' | sort -u
}

fetch() {  # fetch DIR: Debian's source of qtbase into DIR/qtbase-opensource-src-*
  local apt=$1/apt
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  apt_sources >"$apt/sources.list.d/qtbase-source.list"
  if [ ! -s "$apt/sources.list.d/qtbase-source.list" ]; then
    echo "no apt source lists qtbase5-dev $version (apt-cache policy qtbase5-dev)" >&2
    exit 1
  fi
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root)
  say "fetching $source_package $version through apt ($(cut -d' ' -f2-3 \
    "$apt/sources.list.d/qtbase-source.list" | tr '\n' ' '))"
  apt-get "${options[@]}" -qq update
  (cd "$1" && apt-get "${options[@]}" -qq source "$source_package=$version")
}

build_dir=$home/build
rm -rf "$build_dir" "$prefix"
mkdir -p "$build_dir"
log=$home/build.log
: >"$log"
started=$(date +%s)
# What the notice that ships with the DLLs names: Qt's licences, the notices of the libraries
# that Qt5Core.dll and Qt5Gui.dll hold (src/3rdparty/NAME), and the exact source with its
# configure line.
THIRD_PARTY=(double-conversion easing freebsd harfbuzz-ng icc libpng md4c pcre2 rfc6234 tinycbor
  zlib)
keep_notices() {  # keep_notices SOURCE_DIR
  local notices=$home/licenses name file
  rm -rf "$notices"
  mkdir -p "$notices/third-party"
  cp "$1/LICENSE.LGPL3" "$1/LICENSE.GPL3" "$notices/" || return 1
  for name in "${THIRD_PARTY[@]}"; do
    for file in "$1/src/3rdparty/$name"/{LICENSE,LICENCE,COPYING}*; do
      if [ -f "$file" ]; then
        cp "$file" "$notices/third-party/$name-$(basename "$file" .txt).txt" || return 1
      fi
    done
  done
  printf 'source: %s %s\nconfigure: %s\n' "$source_package" "$version" "${CONFIGURE[*]}" \
    >"$home/source.txt"
}

build_qt() {
  fetch "$build_dir" || return 1
  local src
  src=$(find "$build_dir" -maxdepth 1 -type d -name "qtbase-opensource-src-*" | head -n 1)
  keep_notices "$src" || return 1
  say "configuring Qt for MinGW-w64 in $build_dir (the whole output: $log)"
  (cd "$src" && ./configure -prefix "$prefix" "${CONFIGURE[@]}") || return 1
  say "building Qt with $jobs jobs"
  make -C "$src" -j "$jobs" || return 1
  # A parallel install races on linking Qt5Core.dll: build first, then install alone.
  make -C "$src" install || return 1
}
if ! build_qt >>"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "the Qt build failed; the whole output is in $log" >&2
  exit 1
fi
seconds=$(($(date +%s) - started))
rm -rf "$build_dir"
printf 'source: %s %s\nconfigure: %s\nbuilt in %d s with %d jobs on %d cores\n' \
  "$source_package" "$version" "${CONFIGURE[*]}" "$seconds" "$jobs" "$(nproc)" >"$home/done"
say "Qt for MinGW-w64 built in $seconds s, in $prefix"
printf '%s\n' "$prefix"
