#!/usr/bin/env bash
# Builds the Debian packages (qv20-calibration-tool, qv20-sim) from a Release build in
# build/package and prints the path of each .deb, one a line. Usage: tools/package.sh [OUTDIR]
# (default build/package/debs). Build output goes to build/package.log, shown on failure.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
build=$root/build/package
out=${1:-$build/debs}
mkdir -p "$out"
out=$(cd "$out" && pwd)
log=$root/build/package.log
mkdir -p "$root/build"

if ! {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV20_BUILD_TESTS=OFF \
        -DQV20_BUILD_BENCH=OFF &&
        cmake --build "$build" -j "$(nproc)" &&
        rm -rf "$build/cpack" &&
        cpack --config "$build/CPackConfig.cmake" -B "$build/cpack"
} >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "packaging failed; the whole output is in $log" >&2
    exit 1
fi
for deb in "$build"/cpack/*.deb; do
    mv -f "$deb" "$out/"
    echo "$out/$(basename "$deb")"
done
