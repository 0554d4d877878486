#!/usr/bin/env bash
# Builds the Debian packages from debian/ (wendrel, qv20-calibration-tool, qv20-sim and their
# -dbgsym) and the native source package with dpkg-buildpackage -us -uc in a copy of the tree
# under build/package/ (tools/package_tree.sh), with the build-time tests, puts them through
# tools/check_packages.sh, then builds them a second time, with nocheck, in a copy at another
# path and fails unless both builds gave the same bytes. Only then are they copied into OUTDIR
# (a failed check copies nothing), and the path of each .deb is printed, one a line.
# Usage: tools/package.sh [--release] OUTDIR (an absolute path or one relative to the working
# directory). Without --release the version is a snapshot of the last commit, above the release
# in debian/changelog and above the snapshots of earlier commits (tools/package_version.sh);
# with it, the changelog's version. The changelog's date, and so SOURCE_DATE_EPOCH, is the last
# commit's. JOBS (default: the processor count) bounds the build's parallel jobs.
# QV20_PACKAGE_MAINTAINER="Name <address>" sets the Maintainer field and the changelog's
# signature. The build's output goes to build/package.log, shown on failure.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
release=()
if [ "${1:-}" = --release ]; then
    release=(--release)
    shift
fi
[ $# -eq 1 ] || { echo "usage: tools/package.sh [--release] OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=$root/build/package
log=$root/build/package.log
jobs=${JOBS:-$(nproc)}
placeholder="QV20 calibration tool developers <qv20-tool@localhost>"
maintainer=${QV20_PACKAGE_MAINTAINER:-$placeholder}
version=$("$root/tools/package_version.sh" "${release[@]}")
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
commit_date=$(git -C "$root" log -1 --format=%cD)  # the changelog's date (tools/package_tree.sh)

# build DIR [OPTION...]: the packages from a copy of the tree in DIR/qv20-calibration-tool-VERSION,
# with more DEB_BUILD_OPTIONS; they land in DIR.
build() {
    local tree=$1/qv20-calibration-tool-$version
    shift
    QV20_PACKAGE_MAINTAINER=$maintainer "$root/tools/package_tree.sh" "${release[@]}" "$tree"
    if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs $*" dpkg-buildpackage -us -uc) \
        >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "dpkg-buildpackage failed in $tree; the whole output is in $log" >&2
        exit 1
    fi
}

mkdir -p "$work"
: >"$log"
first=$work/first
rm -rf "$work/first" "$work/second"
echo "==> version $version" >&2
build "$first"
grep -E '^(100% tests passed|[0-9]+% tests passed)|^tests left out here' "$log" | sed 's/^/    /' >&2

checks=()
[ "$maintainer" != "$placeholder" ] || checks=(--placeholder-maintainer)
if ! "$root/tools/check_packages.sh" "${checks[@]}" "$first"/*.changes >&2; then
    echo "the packages in $first did not pass the checks (above); nothing copied to $out" >&2
    exit 1
fi

# Reproducible: the same packages from a copy at another path, at another depth, and without
# the tests.
second=$work/second/built/elsewhere
build "$second" nocheck
echo "==> reproducible build: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($commit_date)" >&2
differ=0
for deb in "$first"/*.deb; do
    name=$(basename "$deb")
    sum=$(sha256sum <"$deb" | cut -d' ' -f1)
    again=$(sha256sum <"$second/$name" 2>/dev/null | cut -d' ' -f1) || true
    echo "    $sum  $name (first, $first)" >&2
    echo "    ${again:-missing}  $name (second, with nocheck, $second)" >&2
    [ "$sum" = "$again" ] || differ=1
done
if [ "$differ" -ne 0 ]; then
    echo "the two builds differ (above); diffoscope shows how; nothing copied to $out" >&2
    exit 1
fi
echo "    both builds are identical" >&2

rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/*.dsc "$out"/*.tar.xz
for file in "$first"/*.deb "$first"/*.changes "$first"/*.buildinfo "$first"/*.dsc \
    "$first"/*.tar.xz; do
    cp -f "$file" "$out/"
done
for deb in "$out"/*.deb; do
    echo "$deb"
done
