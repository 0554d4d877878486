#!/usr/bin/env bash
# Builds the Debian packages from debian/ (wendrel, qv20-calibration-tool, qv20-sim and their
# -dbgsym) and the native source package with dpkg-buildpackage -us -uc in a copy of the tree
# under build/package/ (tools/package_tree.sh), puts them through tools/check_packages.sh, then builds them a second time in a copy at another path
# and fails unless both builds gave the same bytes. Prints the path of each .deb, one a line.
# Usage: tools/package.sh OUTDIR (an absolute path or one relative to the working directory).
# The changelog's date, and so SOURCE_DATE_EPOCH, is the last commit's. JOBS (default: the
# processor count) bounds the build's parallel jobs. QV20_PACKAGE_MAINTAINER="Name <address>"
# sets the Maintainer field and the changelog's signature. The build's output goes to
# build/package.log, shown on failure.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: tools/package.sh OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=$root/build/package
log=$root/build/package.log
jobs=${JOBS:-$(nproc)}
placeholder="QV20 calibration tool developers <qv20-tool@localhost>"
maintainer=${QV20_PACKAGE_MAINTAINER:-$placeholder}
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
commit_date=$(git -C "$root" log -1 --format=%cD)  # the changelog's date (tools/package_tree.sh)

# build DIR: the packages from a copy of the tree in DIR/qv20-calibration-tool-VERSION; they
# land in DIR.
build() {
    local tree=$1/qv20-calibration-tool-$version
    QV20_PACKAGE_MAINTAINER=$maintainer "$root/tools/package_tree.sh" "$tree"
    if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) \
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
build "$first"
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/*.dsc "$out"/*.tar.xz
for file in "$first"/*.deb "$first"/*.changes "$first"/*.buildinfo "$first"/*.dsc \
    "$first"/*.tar.xz; do
    cp -f "$file" "$out/"
done
for deb in "$out"/*.deb; do
    echo "$deb"
done

checks=()
[ "$maintainer" != "$placeholder" ] || checks=(--placeholder-maintainer)
if ! "$root/tools/check_packages.sh" "${checks[@]}" "$out"/*.changes >&2; then
    echo "the packages in $out did not pass the checks (above)" >&2
    exit 1
fi

# Reproducible: the same packages from a copy at another path, at another depth.
second=$work/second/built/elsewhere
build "$second"
echo "==> reproducible build: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($commit_date)" >&2
differ=0
for deb in "$first"/*.deb; do
    name=$(basename "$deb")
    sum=$(sha256sum <"$deb" | cut -d' ' -f1)
    again=$(sha256sum <"$second/$name" 2>/dev/null | cut -d' ' -f1) || true
    echo "    $sum  $name (first, $first)" >&2
    echo "    ${again:-missing}  $name (second, $second)" >&2
    [ "$sum" = "$again" ] || differ=1
done
if [ "$differ" -ne 0 ]; then
    echo "the two builds differ (above); diffoscope shows how" >&2
    exit 1
fi
echo "    both builds are identical" >&2
