#!/usr/bin/env bash
# A copy of the tree for a package build: the tracked and new (not ignored) files of the working
# tree as they are now, dated now, into DIR (made anew). Its debian/changelog gets, for this build
# only, a snapshot entry of VERSION (tools/package_version.sh) on top, or with --release the top
# entry's version as it is; either entry is signed by QV20_PACKAGE_MAINTAINER (when set; else
# debian/control's Maintainer, the placeholder) with the last commit's date, as are, at their own
# dates, the older entries that the placeholder signs; and that text, whatever characters it
# holds, becomes the Maintainer field. Usage: tools/package_tree.sh [--release] DIR
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
release=no
if [ "${1:-}" = --release ]; then
    release=yes
    shift
fi
[ $# -eq 1 ] || { echo "usage: tools/package_tree.sh [--release] DIR" >&2; exit 2; }
rm -rf "$1"
mkdir -p "$1"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$1" -xmf -

control=$1/debian/control
changelog=$1/debian/changelog
placeholder=$(awk '/^Maintainer: / { sub(/^Maintainer: /, ""); print; exit }' "$control")
maintainer=${QV20_PACKAGE_MAINTAINER:-$placeholder}
case $maintainer in
*$'\n'* | "") echo "package_tree.sh: the maintainer must be one line of text" >&2; exit 1 ;;
esac
commit_date=$(git -C "$root" log -1 --format=%cD)
if [ "$release" = yes ]; then
    version=$("$root/tools/package_version.sh" --release)
else
    version=$("$root/tools/package_version.sh")
fi
# The values reach awk through its environment, which it takes as they are (-v would read
# backslashes, sed's replacement & and /).
export QV20_MAINTAINER=$maintainer QV20_DATE=$commit_date QV20_VERSION=$version
export QV20_PLACEHOLDER=$placeholder
export QV20_COMMIT
QV20_COMMIT=$(git -C "$root" rev-parse HEAD)
awk '/^Maintainer: / { print "Maintainer: " ENVIRON["QV20_MAINTAINER"]; next } { print }' \
    "$control" >"$control.new"
mv "$control.new" "$control"
if [ "$release" = yes ]; then
    # The top entry's signature.
    awk '!done && /^ -- / { print " -- " ENVIRON["QV20_MAINTAINER"] "  " ENVIRON["QV20_DATE"]; done = 1; next }
        { print }' "$changelog" >"$changelog.new"
else
    {
        distribution=$(dpkg-parsechangelog -l "$changelog" -S Distribution)
        printf '%s (%s) %s; urgency=medium\n\n' \
            "$(dpkg-parsechangelog -l "$changelog" -S Source)" "$version" "$distribution"
        printf '  * Snapshot of commit %s.\n\n' "$QV20_COMMIT"
        awk 'BEGIN { print " -- " ENVIRON["QV20_MAINTAINER"] "  " ENVIRON["QV20_DATE"] }'
        echo
        cat "$changelog"
    } >"$changelog.new"
fi
mv "$changelog.new" "$changelog"
# The entries that debian/changelog signs with the placeholder are signed by the maintainer too,
# at their own dates.
awk 'index($0, " -- " ENVIRON["QV20_PLACEHOLDER"] "  ") == 1 {
        print " -- " ENVIRON["QV20_MAINTAINER"] substr($0, length(ENVIRON["QV20_PLACEHOLDER"]) + 5)
        next
    }
    { print }' "$changelog" >"$changelog.new"
mv "$changelog.new" "$changelog"
