#!/usr/bin/env bash
# Builds the Debian packages from this build tree, unpacks them as dpkg would and checks what a
# user gets: the programs run, the access rule, desktop entry, icon, AppStream metadata, man
# pages, copyright, changelog and the firmware directories are in place, nothing lies outside
# /usr, the dependencies are declared; then Debian's own checkers pass them.
# Usage: package_test.sh BUILD_DIR VERSION gui|nogui
set -uo pipefail
source_dir=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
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

for program in wendrel wendrel-pack wendrel-yield; do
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
    # Software centres find the metadata by its id, the desktop entry by the launchable, and
    # offer the package when a board (USB 0416:5963) is plugged in.
    metainfo=usr/share/metainfo/tessaly.qv20.calibration_tool.metainfo.xml
    expect_file "$metainfo" '<id>tessaly\.qv20\.calibration_tool</id>' \
        '<launchable type="desktop-id">qv20-calibration-tool\.desktop</launchable>' \
        '<modalias>usb:v0416p5963d\*</modalias>' '<content_rating type="oars-1\.1"'
fi

# The copyright states what the programs' version text states, and each package holds it and
# the changelog of this version, signed by the packages' Maintainer.
notice=$(cd "$work" && "$root/usr/bin/wendrel" -v 2>/dev/null | sed -n 2p)
holder=$(sed -n 's/^Copyright (C) \(.*\)\. All rights reserved\.$/\1/p' <<<"$notice")
[ -n "$holder" ] || fail "wendrel -v gives no copyright notice: $notice"
for deb in "$tool_deb" "$sim_deb"; do
    package=$(dpkg-deb -f "$deb" Package)
    doc=usr/share/doc/$package
    expect_file "$doc/copyright" \
        '^Format: https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/$' \
        "^Files: \\*$" "^Copyright: ${holder//./\\.}$" '^License: '
    changelog=$root/$doc/changelog.gz
    if [ -f "$changelog" ]; then
        maintainer=$(dpkg-deb -f "$deb" Maintainer)
        zcat "$changelog" | head -n 1 | grep -qx "qv20-calibration-tool ($version) [a-z]*; urgency=[a-z]*" ||
            fail "$doc/changelog.gz does not begin with an entry for $version"
        zcat "$changelog" | grep -qF -- " -- $maintainer  " ||
            fail "$doc/changelog.gz is not signed by the Maintainer $maintainer"
    else
        fail "missing /$doc/changelog.gz"
    fi
    # Lintian reads each line of the long description at most 80 columns wide.
    long=$(dpkg-deb -f "$deb" Description | tail -n +2 | awk 'length > 80')
    [ -z "$long" ] || fail "$package: description lines over 80 columns: $long"
done

expect_file usr/lib/udev/rules.d/70-qv20-calibration.rules \
    '^SUBSYSTEM=="usb",.*ATTR\{idVendor\}=="0416", ATTR\{idProduct\}=="5963", TAG\+="uaccess"$'
expect_file usr/share/wendrel/README 'ddrimg' 'trovik.bin'
# The plant's examples, for the administrator to copy.
expect_file usr/share/doc/wendrel/examples/rsyslog-station.conf 'type="imfile"' 'type="omfwd"'
expect_file usr/share/doc/wendrel/examples/rsyslog-central.conf 'type="imtcp"' 'dynaFile='
expect_file usr/share/doc/wendrel/examples/logrotate-station '^ *create$' 'prerotate'
[ -d "$root/usr/share/wendrel/ddrimg" ] || fail "missing /usr/share/wendrel/ddrimg/"

# expect_man_page PAGE SECTION...: the page is installed with its title and every section.
expect_man_page() {
    local page=$1 man=$root/usr/share/man/man1/$1.1.gz text section
    shift
    if [ ! -f "$man" ]; then
        fail "missing /usr/share/man/man1/$page.1.gz (is help2man installed?)"
        return
    fi
    text=$(zcat "$man")
    grep -qi "^\.TH \"\?$page\"\? \"1\"" <<<"$text" || fail "$page.1 has no .TH line"
    for section in "$@"; do
        grep -q "^\.SH \"\?$section\"\?$" <<<"$text" || fail "$page.1 has no $section section"
    done
}
expect_man_page wendrel "EXIT STATUS"
expect_man_page wendrel-pack "EXIT STATUS"
expect_man_page wendrel-yield
expect_man_page qv20-sim SYNOPSIS OPTIONS "BOARD SCRIPT" LOG "EXIT STATUS"
zcat "$root/usr/share/man/man1/qv20-sim.1.gz" 2>/dev/null | grep -q 'watchdog' ||
    fail "qv20-sim.1 does not describe --watchdog"
if [ "$with_gui" = gui ]; then
    expect_man_page qv20-calibration-tool SYNOPSIS "EXIT STATUS" FILES
    zcat "$root/usr/share/man/man1/qv20-calibration-tool.1.gz" 2>/dev/null | grep -q 'preview' ||
        fail "qv20-calibration-tool.1 does not describe --preview"
fi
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
if [ "$with_gui" = gui ]; then
    gui_version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/qv20-calibration-tool" --version 2>&1)
    [ "$gui_version" = "QV20 Calibration Tool v$version
$notice" ] || fail "installed qv20-calibration-tool --version printed: $gui_version"
fi

# lintian, desktop-file-validate and appstreamcli, as ./dev package runs them.
placeholder=()
[ "$(cat "$build/package-docs/maintainer" 2>/dev/null)" = placeholder ] &&
    placeholder=(--placeholder-maintainer)
"$source_dir/tools/check_packages.sh" "${placeholder[@]}" "$tool_deb" "$sim_deb" ||
    fail "Debian's checks on the packages (above)"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "packages checked: $(basename "$tool_deb") $(basename "$sim_deb")"
