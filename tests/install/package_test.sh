#!/usr/bin/env bash
# The install components, one per Debian package, as debian/rules installs them: each installed
# alone under /usr into a root of its own, and what a user of that package gets is checked: the
# programs run from there, the access rule, the firmware directory, the documents the messages
# name, the man pages, and for the windowed package the desktop entry, the icons software centres
# need and the AppStream metadata naming every program. The command-line package holds nothing of
# the windows. (./dev package builds the real packages and checks their dependencies.)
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
# expect_file PATH [GREP-PATTERN...]: PATH exists in the root and holds every pattern.
expect_file() {
    local path=$root/$1
    shift
    [ -f "$path" ] || { fail "$(basename "$root") lacks /${path#"$root"/}"; return; }
    local pattern
    for pattern in "$@"; do
        grep -qE -- "$pattern" "$path" || fail "/${path#"$root"/} lacks /$pattern/"
    done
}
# expect_png PATH SIZE: a PNG of SIZE x SIZE pixels, 8 bits per sample, RGBA.
expect_png() {
    local header
    header=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x0806' "$2" "$2")
    [ "$(head -c 26 "$root/$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "$header" ] ||
        fail "/$1 is not a $2x$2 RGBA PNG"
}

components="wendrel qv20-sim"
[ "$with_gui" = nogui ] || components="$components qv20-calibration-tool"
for component in $components; do
    if ! DESTDIR=$work/$component cmake --install "$build" --component "$component" \
        --prefix /usr >"$work/$component.log" 2>&1; then
        cat "$work/$component.log"
        fail "cmake --install --component $component"
    fi
    # An absolute destination staged without DESTDIR would land outside the root. Only the
    # station's unit (where systemd reads units, /lib/systemd/system on Debian 12) and its
    # /etc/default file belong elsewhere.
    outside=$(cd "$work/$component" && find . -type f ! -path './usr/*' \
        ! -path ./etc/default/wendrel-station ! -path ./lib/systemd/system/wendrel-station.service)
    [ -z "$outside" ] || fail "$component installs outside /usr: $outside"
done

root=$work/wendrel
for program in wendrel wendrel-pack wendrel-yield; do
    [ -x "$root/usr/bin/$program" ] || fail "wendrel lacks /usr/bin/$program"
done
expect_file usr/lib/udev/rules.d/70-qv20-calibration.rules \
    '^SUBSYSTEM=="usb",.*ATTR\{idVendor\}=="0416", ATTR\{idProduct\}=="5963", TAG\+="uaccess", GROUP="plugdev", MODE="0660"$'
expect_file usr/share/wendrel/README 'ddrimg' 'trovik.bin'
# The plant's examples, for the administrator to copy.
expect_file usr/share/doc/wendrel/examples/rsyslog-station.conf 'type="imfile"' 'type="omfwd"'
expect_file usr/share/doc/wendrel/examples/rsyslog-central.conf 'type="imtcp"' 'dynaFile=' \
    'streamDriver.authMode="x509/name"'
expect_file usr/share/doc/wendrel/examples/rsyslog-size.conf 'maxMessageSize='
expect_file usr/share/doc/wendrel/examples/logrotate-station '^ *create 0664 root plugdev$' \
    '^ *systemctl kill -s HUP wendrel-station.service$'
expect_file usr/share/doc/wendrel/examples/logrotate-central '^ *minage 1$' '^ *compress$'
expect_file usr/share/doc/wendrel/examples/wendrel-plant-pull@.service \
    '^ExecStart=/usr/bin/rsync .*"--rsh=ssh .*" wendrel-pull@%i: /var/log/wendrel/stations/%i/$'
expect_file usr/share/doc/wendrel/examples/wendrel-plant-pull@.timer '^OnUnitInactiveSec=' \
    '^WantedBy=timers.target$'
# The station as a service: the unit, its command line, the rotation that reopens by SIGHUP.
unit=$(cd "$root" && find . -path '*/systemd/system/wendrel-station.service' | head -n 1)
if [ -n "$unit" ]; then
    expect_file "${unit#./}" '^Type=notify$' '^ExecStart=/usr/bin/wendrel --watch \$WENDREL_ARGS$' \
        '^EnvironmentFile=/etc/default/wendrel-station$' '^StateDirectory=wendrel$' \
        '^SupplementaryGroups=plugdev$'
else
    fail "wendrel lacks the unit wendrel-station.service"
fi
expect_file etc/default/wendrel-station '^WENDREL_ARGS=".*--report /var/lib/wendrel/station.jsonl.*"$'
expect_file usr/share/doc/wendrel/examples/logrotate-wendrel-station \
    '^ *systemctl kill -s HUP wendrel-station.service' '^ *nocreate$'
[ -d "$root/usr/share/wendrel/ddrimg" ] || fail "wendrel lacks /usr/share/wendrel/ddrimg/"
# The access error sends the user to "Permissions" in the README there, which the troubleshooting
# table follows.
expect_file usr/share/doc/wendrel/README.md '^## Permissions$' '^## Troubleshooting$' 'plugdev'
expect_file usr/share/doc/wendrel/USAGE.md '^## Exit statuses$'
for page in wendrel wendrel-pack wendrel-yield; do
    expect_file "usr/share/man/man1/$page.1" "^\\.TH .* \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"wendrel $version\""
done
gui_files=$(cd "$root" && find . -path '*applications*' -o -path '*icons*' \
    -o -name '*qv20_calibration_tool*' -o -name 'qv20-calibration-tool*' -o -name '*.so')
# The board's modalias and the programs, in the package with the udev rule.
metainfo=usr/share/metainfo/com.example.tessaly.wendrel.metainfo.xml
expect_file "$metainfo" '<id>com\.example\.tessaly\.wendrel</id>' \
    '<modalias>usb:v0416p5963d\*</modalias>' '<url type="homepage">'
for program in "$root"/usr/bin/*; do
    expect_file "$metainfo" "<binary>$(basename "$program")</binary>"
done
[ -z "$gui_files" ] || fail "the command-line package holds the windows' files: $gui_files"

if version_out=$(cd "$work" && "$root/usr/bin/wendrel" -v 2>&1); then
    [ "$(head -n 1 <<<"$version_out")" = "Wendrel v$version" ] ||
        fail "installed wendrel -v printed: $version_out"
else
    fail "installed wendrel -v failed: $version_out"
fi
"$root/usr/bin/wendrel-pack" --help >/dev/null 2>&1 || fail "installed wendrel-pack --help failed"

root=$work/qv20-sim
[ -x "$root/usr/bin/qv20-sim" ] || fail "qv20-sim lacks /usr/bin/qv20-sim"
expect_file usr/share/man/man1/qv20-sim.1 '^\.SH "BOARD SCRIPT"$'
expect_file usr/share/doc/qv20-sim/README.md

if [ "$with_gui" = gui ]; then
    root=$work/qv20-calibration-tool
    [ -x "$root/usr/bin/qv20-calibration-tool" ] || fail "missing /usr/bin/qv20-calibration-tool"
    expect_file usr/share/applications/qv20-calibration-tool.desktop '^\[Desktop Entry\]$' \
        '^Type=Application$' '^Exec=qv20-calibration-tool$' '^Icon=qv20-calibration-tool$'
    for size in 32 64 128; do
        expect_png "usr/share/icons/hicolor/${size}x$size/apps/qv20-calibration-tool.png" "$size"
    done
    expect_file usr/share/icons/hicolor/scalable/apps/qv20-calibration-tool.svg '<svg ' 'viewBox="0 0 32 32"'
    metainfo=usr/share/metainfo/com.example.tessaly.qv20_calibration_tool.metainfo.xml
    expect_file "$metainfo" '<id>com\.example\.tessaly\.qv20_calibration_tool</id>' \
        '<launchable type="desktop-id">qv20-calibration-tool\.desktop</launchable>' \
        '<modalias>usb:v0416p5963d\*</modalias>' '<content_rating type="oars-1\.1"'
    # Software centres find the package by its program; wendrel's have their own component.
    expect_file "$metainfo" '<binary>qv20-calibration-tool</binary>'
    ! grep -q '<binary>wendrel' "$root/$metainfo" || fail "$metainfo lists wendrel's programs"
    expect_file usr/share/applications/qv20-calibration-tool.desktop '^Categories=.*Electronics;'
    expect_file usr/share/man/man1/qv20-calibration-tool.1 '^\.SH FILES$'
    notice=$(cd "$work" && "$work/wendrel/usr/bin/wendrel" -v 2>/dev/null | sed -n 2p)
    gui_version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/qv20-calibration-tool" --version 2>&1)
    [ "$gui_version" = "QV20 Calibration Tool v$version
$notice" ] || fail "installed qv20-calibration-tool --version printed: $gui_version"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "install components checked: $components"
