#!/usr/bin/env bash
# Builds the Debian packages (qv20-calibration-tool, qv20-sim) from a Release build in
# build/package, prints the path of each .deb, one a line, and then puts them through Debian's
# own checks (tools/check_packages.sh: lintian, desktop-file-validate, appstreamcli); fails with
# what a checker said when one complains. Usage: tools/package.sh [OUTDIR] (default
# build/package/debs). Build output goes to build/package.log, shown on failure.
# QV20_PACKAGE_MAINTAINER="Name <address>" in the environment sets the packages' Maintainer (it
# stays in build/package's cache for later runs).
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
build=$root/build/package
out=${1:-$build/debs}
mkdir -p "$out"
out=$(cd "$out" && pwd)
log=$root/build/package.log
mkdir -p "$root/build"

maintainer=()
if [ -n "${QV20_PACKAGE_MAINTAINER:-}" ]; then
    maintainer=(-DQV20_PACKAGE_MAINTAINER="$QV20_PACKAGE_MAINTAINER")
fi
if ! {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV20_BUILD_TESTS=OFF \
        -DQV20_BUILD_BENCH=OFF "${maintainer[@]}" &&
        cmake --build "$build" -j "$(nproc)" &&
        rm -rf "$build/cpack" &&
        cpack --config "$build/CPackConfig.cmake" -B "$build/cpack"
} >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "packaging failed; the whole output is in $log" >&2
    exit 1
fi
debs=()
for deb in "$build"/cpack/*.deb; do
    mv -f "$deb" "$out/"
    debs+=("$out/$(basename "$deb")")
    echo "${debs[-1]}"
done

placeholder=()
if [ "$(cat "$build/package-docs/maintainer")" = placeholder ]; then
    placeholder=(--placeholder-maintainer)
fi
if ! "$root/tools/check_packages.sh" "${placeholder[@]}" "${debs[@]}" >&2; then
    echo "the packages in $out did not pass Debian's checks (above)" >&2
    exit 1
fi
