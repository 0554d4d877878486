#!/usr/bin/env bash
# The version of a package build, printed: with --release the changelog's own (a release, such
# as 0.37); otherwise a snapshot above that release and above the snapshot of any earlier commit,
# from the last commit's time (UTC) and hash: 0.37+git20270103.054512.42b27ac. A release that
# follows (0.38) is above every snapshot of the release before it.
# Usage: tools/package_version.sh [--release]
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
release=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
case "${1:-}" in
--release) echo "$release" ;;
"")
    stamp=$(TZ=UTC0 git -C "$root" log -1 --date=format-local:%Y%m%d.%H%M%S --format=%cd)
    echo "$release+git$stamp.$(git -C "$root" rev-parse --short=7 HEAD)"
    ;;
*) echo "usage: tools/package_version.sh [--release]" >&2; exit 2 ;;
esac
