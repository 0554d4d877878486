#!/usr/bin/env bash
# A copy of the tree for a package build: the tracked and new (not ignored) files of the working
# tree as they are now, dated now, into DIR (made anew), with the last commit's date in the
# changelog, and QV20_PACKAGE_MAINTAINER (when set) as the Maintainer and the changelog's
# signature. Usage: tools/package_tree.sh DIR
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: tools/package_tree.sh DIR" >&2; exit 2; }
rm -rf "$1"
mkdir -p "$1"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$1" -xmf -
commit_date=$(git -C "$root" log -1 --format=%cD)
maintainer=${QV20_PACKAGE_MAINTAINER:-$(sed -n 's/^Maintainer: //p' "$root/debian/control")}
sed -i "s/^ -- .*>  .*$/ -- $maintainer  $commit_date/" "$1/debian/changelog"
sed -i "s/^Maintainer: .*/Maintainer: $maintainer/" "$1/debian/control"
