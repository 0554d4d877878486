#!/usr/bin/env bash
# Debian's own checks on built packages: lintian on every .deb (errors and warnings fail),
# desktop-file-validate on the desktop entries and appstreamcli on the AppStream metadata they
# hold. Prints what each checker said; exits 1 when one of them complained.
# Usage: tools/check_packages.sh [--placeholder-maintainer] DEB...
# --placeholder-maintainer: the Maintainer is the build's placeholder. Lintian then reports its
# address as bogus in the Maintainer field and in the changelog's signature (bogus-mail-host,
# bogus-mail-host-in-debian-changelog); those two, for that address only, are allowed.
set -uo pipefail
placeholder=no
if [ "${1:-}" = --placeholder-maintainer ]; then
    placeholder=yes
    shift
fi
[ $# -gt 0 ] || { echo "usage: check_packages.sh [--placeholder-maintainer] DEB..." >&2; exit 2; }
work=$(mktemp -d)
root=
trap 'rm -rf "$work"' EXIT
failed=0

# check NAME COMMAND...: runs COMMAND, prints its output under NAME, counts a failure.
check() {
    local name=$1 output status
    shift
    output=$("$@" 2>&1)
    status=$?
    # lintian warns about being run as root on stderr; that says nothing about the packages.
    output=$(grep -v '^running with root privileges is not recommended!$' <<<"$output")
    # Paths as installed, not as unpacked here.
    [ -z "$root" ] || output=${output//"$root"/}
    if [ "$status" -ne 0 ]; then
        echo "$name FAILED:"
        failed=1
    else
        echo "$name: passed"
    fi
    [ -z "$output" ] || sed 's/^/    /' <<<"$output"
}

# lintian_allowing_placeholder DEB...: lintian, passing when all it reports beyond information
# is the placeholder's address.
lintian_allowing_placeholder() {
    local output status address others
    output=$(lintian --fail-on error,warning "$@" 2>&1)
    status=$?
    echo "$output"
    [ "$status" -ne 0 ] || return 0
    [ "$placeholder" = yes ] || return "$status"
    address=$(dpkg-deb -f "$1" Maintainer | sed -n 's/.*<\(.*\)>.*/\1/p')
    others=$(grep -v '^running with root privileges is not recommended!$' <<<"$output" |
        grep -vE "^[IPNX]: " |
        grep -vxE "E: [^ ]+: bogus-mail-host( Maintainer|-in-debian-changelog) ${address//./\\.}( .*)?")
    [ -n "$address" ] && [ -z "$others" ]
}

check "lintian" lintian_allowing_placeholder "$@"
if [ "$placeholder" = yes ]; then
    echo "    (bogus-mail-host allowed: the Maintainer is the placeholder; set" \
        "QV20_PACKAGE_MAINTAINER, see README)"
fi

for deb in "$@"; do
    root=$work/$(basename "$deb" .deb)
    dpkg-deb -x "$deb" "$root" || { echo "cannot unpack $deb"; failed=1; continue; }
    for entry in "$root"/usr/share/applications/*.desktop; do
        [ -e "$entry" ] || continue
        check "desktop-file-validate ${entry#"$root"}" desktop-file-validate "$entry"
    done
    metainfo=("$root"/usr/share/metainfo/*.xml)
    [ -e "${metainfo[0]}" ] || continue
    for file in "${metainfo[@]}"; do
        check "appstreamcli validate ${file#"$root"}" appstreamcli validate --no-net "$file"
    done
    # The tree's view adds what one file cannot show: its name against its id, and the
    # desktop entry it launches.
    check "appstreamcli validate-tree ($(basename "$deb"))" \
        appstreamcli validate-tree --no-net "$root"
done
exit "$failed"
