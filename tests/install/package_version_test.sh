#!/usr/bin/env bash
# The package builds' versions and maintainer, in a clone of the source tree: a snapshot version
# above the changelog's release, a later commit's snapshot above an earlier one's and below the
# next release, --release the changelog's own; a maintainer of any characters (sed's & and /,
# backslashes, quotes) reaches debian/control and the changelog as given, in place of the
# placeholder in every entry, and the snapshot's entry sits on top of the release's, which is
# left as it was but for that. Skipped where the source is not
# a git work tree of its own (a build from the source package).
# Usage: package_version_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
[ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source_dir" && pwd -P)" ] ||
    { echo "$source_dir is not the top of a git work tree: skipped"; exit 77; }
work=$(mktemp -d)
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
clone=$work/clone
git clone -q "$source_dir" "$clone" || { rm -rf "$work"; echo "cannot clone $source_dir"; exit 1; }
# The scripts as they are in the work tree, committed or not.
cp "$source_dir/tools/package_version.sh" "$source_dir/tools/package_tree.sh" "$clone/tools/"
git -C "$clone" -c user.name=t -c user.email=t@localhost commit -q -a --allow-empty -m "the scripts"
release=$(dpkg-parsechangelog -l "$clone/debian/changelog" -S Version)
first=$("$clone/tools/package_version.sh")
[[ "$first" =~ ^$release\+git[0-9]{8}\.[0-9]{6}\.[0-9a-f]{7}$ ]] || fail "snapshot version $first"
dpkg --compare-versions "$first" gt "$release" || fail "$first is not above $release"
[ "$("$clone/tools/package_version.sh" --release)" = "$release" ] || fail "--release is not $release"

# One more commit, a second later than the last (which may be dated in the future).
last=$(git -C "$clone" log -1 --format=%ct)
GIT_COMMITTER_DATE="@$((last + 1))" git -C "$clone" -c user.name=t -c user.email=t@localhost \
    commit -q --allow-empty -m "one more"
second=$("$clone/tools/package_version.sh")
dpkg --compare-versions "$second" gt "$first" || fail "the later commit's $second is not above $first"
dpkg --compare-versions "$release.1" gt "$second" || fail "$second is not below the release $release.1"

maintainer='R&D / Line 3 \1 "QA" <r&d/qa@example.org>'
QV20_PACKAGE_MAINTAINER=$maintainer "$clone/tools/package_tree.sh" "$work/tree" ||
    fail "package_tree.sh failed"
changelog=$work/tree/debian/changelog
[ "$(sed -n 's/^Maintainer: //p' "$work/tree/debian/control")" = "$maintainer" ] ||
    fail "control: $(grep '^Maintainer:' "$work/tree/debian/control")"
[ "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" = "$maintainer" ] ||
    fail "changelog signed by $(dpkg-parsechangelog -l "$changelog" -S Maintainer)"
[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$second" ] ||
    fail "changelog version $(dpkg-parsechangelog -l "$changelog" -S Version), not $second"
[ "$(dpkg-parsechangelog -l "$changelog" -S Date)" = "$(git -C "$clone" log -1 --format=%cD)" ] ||
    fail "changelog date is not the commit's"
placeholder=$(sed -n 's/^Maintainer: //p' "$clone/debian/control")
! grep -qF -- "$placeholder" "$changelog" || fail "the placeholder still signs an entry"
sed "s| -- $placeholder  | -- MAINTAINER  |" "$clone/debian/changelog" >"$work/release"
tail -n +7 "$changelog" | sed "s| -- .*  \(.*\)$| -- MAINTAINER  \1|" | cmp -s - "$work/release" ||
    fail "the release's entries changed under the snapshot's but for their signature"
QV20_PACKAGE_MAINTAINER=$maintainer "$clone/tools/package_tree.sh" --release "$work/tree" ||
    fail "package_tree.sh --release failed"
[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$release" ] || fail "--release tree version"
[ "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" = "$maintainer" ] || fail "--release signature"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed; the clone and tree are in $work"
    exit 1
fi
rm -rf "$work"
echo "versions: $release < $first < $second < $release.1; the maintainer taken as given"
