#!/usr/bin/env bash
# Builds the Debian packages from this build tree, unpacks them as dpkg would and checks what a
# user gets: the programs run, the access rule, desktop entry, icon, man pages and the firmware
# directories are in place, nothing lies outside /usr, and the dependencies are declared.
# Usage: package_test.sh BUILD_DIR VERSION gui|nogui
set -uo pipefail
build=$1
version=$2
with_gui=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# expect_file PATH [GREP-PATTERN...]: PATH exists in the unpacked root and holds every pattern.
expect_file() {
    local path=$root/$1
    shift
    [ -f "$path" ] || { fail "missing /${path#"$root"/}"; return; }
    local pattern
    for pattern in "$@"; do
        grep -qE -- "$pattern" "$path" || fail "/${path#"$root"/} lacks /$pattern/"
    done
}
expect_depends() {  # expect_depends DEB PACKAGE...
    local deb=$1 depends
    shift
    depends=$(dpkg-deb -f "$deb" Depends)
    local p
    for p in "$@"; do
        [[ ",$depends," =~ [,\ ]$p[\ ,\(] ]] || fail "$(basename "$deb") does not depend on $p: $depends"
    done
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
tool_deb=$(ls "$work"/out/qv20-calibration-tool_"$version"_*.deb 2>/dev/null)
sim_deb=$(ls "$work"/out/qv20-sim_"$version"_*.deb 2>/dev/null)
[ -f "$tool_deb" ] || { ls "$work/out"; echo "FAIL: no qv20-calibration-tool_$version .deb"; exit 1; }
[ -f "$sim_deb" ] || { ls "$work/out"; echo "FAIL: no qv20-sim_$version .deb"; exit 1; }

root=$work/root
for deb in "$tool_deb" "$sim_deb"; do
    dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $(basename "$deb")"
    # An absolute install destination staged without DESTDIR would land outside the package root.
    outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -vx '\./')
    [ -z "$outside" ] || fail "$(basename "$deb") holds paths outside /usr: $outside"
done

for program in wendrel wendrel-pack; do
    [ -x "$root/usr/bin/$program" ] || fail "missing /usr/bin/$program"
done
[ -x "$root/usr/bin/qv20-sim" ] || fail "missing /usr/bin/qv20-sim"
if [ "$with_gui" = gui ]; then
    [ -x "$root/usr/bin/qv20-calibration-tool" ] || fail "missing /usr/bin/qv20-calibration-tool"
    expect_file usr/share/applications/qv20-calibration-tool.desktop '^\[Desktop Entry\]$' \
        '^Type=Application$' '^Exec=qv20-calibration-tool$' '^Icon=qv20-calibration-tool$'
    icon=$root/usr/share/icons/hicolor/32x32/apps/qv20-calibration-tool.png
    # PNG signature, then the IHDR chunk: width 32, height 32, 8 bits per sample, RGBA.
    [ "$(head -c 26 "$icon" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
        89504e470d0a1a0a0000000d4948445200000020000000200806 ] || fail "icon is not a 32x32 RGBA PNG"
    expect_depends "$tool_deb" libqt5widgets5
fi

expect_file usr/lib/udev/rules.d/70-qv20-calibration.rules \
    '^SUBSYSTEM=="usb",.*ATTR\{idVendor\}=="0416", ATTR\{idProduct\}=="5963", TAG\+="uaccess"$'
expect_file usr/share/wendrel/README 'ddrimg' 'trovik.bin'
[ -d "$root/usr/share/wendrel/ddrimg" ] || fail "missing /usr/share/wendrel/ddrimg/"

for page in wendrel wendrel-pack; do
    man=$root/usr/share/man/man1/$page.1.gz
    if [ ! -f "$man" ]; then
        fail "missing /usr/share/man/man1/$page.1.gz (is help2man installed?)"
        continue
    fi
    text=$(zcat "$man")
    grep -qi "^\.TH \"\?$page\"\? \"1\"" <<<"$text" || fail "$page.1 has no .TH line"
    grep -q '^\.SH "EXIT STATUS"' <<<"$text" || fail "$page.1 has no EXIT STATUS section"
done
zcat "$root/usr/share/man/man1/wendrel.1.gz" 2>/dev/null | grep -q 'attach' ||
    fail "wendrel.1 does not describe --attach"
zcat "$root/usr/share/man/man1/wendrel-pack.1.gz" 2>/dev/null | grep -q 'nocrc' ||
    fail "wendrel-pack.1 does not describe --nocrc"

expect_depends "$tool_deb" libusb-1.0-0 libc6
expect_depends "$sim_deb" libumockdev0 umockdev
dpkg-deb --ctrl-tarfile "$tool_deb" | tar -t | grep -q 'postinst$' || fail "no postinst"

# The installed program runs from its installed place and answers as the built one.
if version_out=$(cd "$work" && "$root/usr/bin/wendrel" -v 2>&1); then
    [ "$(head -n 1 <<<"$version_out")" = "Wendrel v$version" ] ||
        fail "installed wendrel -v printed: $version_out"
else
    fail "installed wendrel -v failed: $version_out"
fi
"$root/usr/bin/wendrel-pack" --help >/dev/null 2>&1 || fail "installed wendrel-pack --help failed"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "packages checked: $(basename "$tool_deb") $(basename "$sim_deb")"
