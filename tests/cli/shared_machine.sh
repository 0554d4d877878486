# Sourced by the tests of files on a shared machine: a private mount namespace with a private
# copy of /etc, two users of our own (qv20usera, qv20userb), a work folder $W with the programs
# in $W/bin (so that the users may run them whatever folder the build lies in), and the helpers
# fail, expect_status, expect_in, expect_not_in, expect_same and as USER COMMAND...
#
# Before sourcing: set PROGRAMS to the programs to copy; the script's own arguments are passed
# on as they are. Exits 77 (skipped) without root or namespaces.

if [ "${1:-}" != --inside ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: the users and mounts of these cases need root"
        exit 77
    fi
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "skipped: no private mount namespace can be made here (unshare -m)"
        exit 77
    fi
    exec timeout -k 5 240 unshare --mount --propagation private sh "$0" --inside "$@"
fi
shift

failures=0
fail() {
    echo "FAIL: $case_name: $*"
    failures=$((failures + 1))
}
# expect_status WANT GOT
expect_status() {
    [ "$2" -eq "$1" ] || fail "status $2, expected $1"
}
# expect_in FILE TEXT
expect_in() {
    grep -qF -- "$2" "$1" || fail "'$2' not in $(basename "$1"): $(head -c 600 "$1")"
}
expect_not_in() {
    if grep -qF -- "$2" "$1"; then fail "'$2' in $(basename "$1")"; fi
}
expect_same() {
    cmp -s "$1" "$2" || fail "$1 changed: $(head -c 200 "$1")"
}

W=$(mktemp -d /tmp/qv20-shared-XXXXXX)
chmod 755 "$W"
mkdir -m 755 "$W/bin"
cleanup() {
    cd /
    umount -l /etc 2>/dev/null
    umount -l "$W/etc" 2>/dev/null
    [ -n "${KEEP:-}" ] || rm -rf "$W"; [ -n "${KEEP:-}" ] && echo "kept $W"
}
trap cleanup EXIT INT TERM

mkdir "$W/etc"
mount -t tmpfs -o size=32m qv20etc "$W/etc"
cp -a /etc/. "$W/etc/"
mount --bind "$W/etc" /etc
useradd -M -N -s /bin/sh qv20usera && useradd -M -N -s /bin/sh qv20userb || {
    echo "skipped: useradd failed in the private /etc"
    exit 77
}
as() {
    user=$1
    shift
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups -- "$@"
}
# finish: the end of the test, its status.
finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures case(s) failed"
        exit 1
    fi
    echo "every case passed"
    exit 0
}
