#!/usr/bin/env bash
# The checks of built packages, each printing what its checker said:
#   lintian --pedantic -I on the .changes (any tag fails; a lintian older than the
#     Standards-Version may say only that it is newer than it knows);
#   hardening-check on every program and module (control flow and branch protection aside, see
#     below);
#   desktop-file-validate, appstreamcli validate and validate-tree on the windowed package and
#     on wendrel (whose metadata has the board's modalias, beside its udev rule), and
#     appstreamcli compose on the windowed package, which must give a catalog with the
#     component and its icons;
#   /usr/share/wendrel a link to /var/lib/wendrel/firmware, which the package does not ship;
#   no graphical library among what the command-line package's programs load;
#   a DDR, SDH and SPI run of the packaged wendrel against the packaged qv20-sim, and
#     wendrel-yield --png with the windowed package beside it and without.
# Exits 1 when any of them failed. Usage: tools/check_packages.sh [--placeholder-maintainer] CHANGES
# --placeholder-maintainer: the Maintainer is the build's placeholder. Lintian then reports its
# address as bogus in the Maintainer field and in the changelog's signature (bogus-mail-host,
# bogus-mail-host-in-debian-changelog); those two, for that address only, are allowed.
set -uo pipefail
placeholder=no
if [ "${1:-}" = --placeholder-maintainer ]; then
    placeholder=yes
    shift
fi
[ $# -eq 1 ] || { echo "usage: check_packages.sh [--placeholder-maintainer] CHANGES" >&2; exit 2; }
changes=$(readlink -f "$1")
dir=$(dirname "$changes")
# The source's Standards-Version, from the .dsc beside the .changes (none in a binary-only build).
standards=$(cat "$dir"/*.dsc 2>/dev/null | sed -n 's/^Standards-Version: //p' | sed 's/\./\\./g')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
component=com.example.tessaly.qv20_calibration_tool
cli_component=com.example.tessaly.wendrel

# check NAME COMMAND...: runs COMMAND, prints its output under NAME, counts a failure.
check() {
    local name=$1 output status
    shift
    output=$("$@" 2>&1)
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "$name FAILED:"
        failed=1
    else
        echo "$name: passed"
    fi
    [ -z "$output" ] || sed 's/^/    /' <<<"$output"
}

# deb NAME: the path of package NAME's .deb listed in the .changes.
deb() {
    local file
    file=$(awk '/^Files:/ {f = 1; next} /^[^ ]/ {f = 0} f {print $5}' "$changes" |
        grep -E "^$1_[^_]+_[^_]+\.deb$")
    echo "$dir/$file"
}

# lintian_clean: lintian, passing when it reports nothing but, with the placeholder, its
# address. lintian notes on standard error that it runs as root; that says nothing of the
# packages.
lintian_clean() {
    local output address others
    output=$(lintian --pedantic -I --tag-display-limit 0 "$changes" 2>&1 |
        grep -v '^running with root privileges is not recommended!$')
    echo "$output"
    address=$(sed -n 's/^Maintainer: .*<\(.*\)>.*/\1/p' "$changes")
    others=$output
    [ "$placeholder" = no ] || others=$(grep -vxE "E: [^ ]+( changes| source)?: bogus-mail-host(( Maintainer| Changed-By)|-in-debian-changelog) ${address//./\\.}( .*)?" <<<"$others")
    # A lintian older than the Standards-Version (Debian 12's knows 4.6.2) says only that.
    others=$(grep -vxE "W: [^ ]+ source: newer-standards-version $standards \(current is [0-9.]+\)" <<<"$others")
    # Debian 12's lintian notes a systemd unit without an init.d script; the station's unit needs
    # systemd itself (Type=notify with its watchdog, a dynamic user, its state directory), and
    # Debian 13's lintian no longer has the note, so an override would be an unknown tag there.
    others=$(grep -vxE "I: wendrel: package-supports-alternative-init-but-no-init\.d-script \[[^]]*lib/systemd/system/wendrel-station\.service\]" <<<"$others")
    [ -z "$others" ]
}

check "lintian --pedantic -I $(basename "$changes")" lintian_clean
[ "$placeholder" = no ] || echo "    (bogus-mail-host allowed: the Maintainer is the placeholder;" \
    "set QV20_PACKAGE_MAINTAINER, see README)"

for package in wendrel qv20-calibration-tool qv20-sim; do
    dpkg-deb -x "$(deb "$package")" "$work/$package" || { echo "cannot unpack $package"; exit 1; }
done
dpkg-deb -x "$(deb wendrel)" "$work/both"
dpkg-deb -x "$(deb qv20-calibration-tool)" "$work/both"

elves=()
for package in wendrel qv20-calibration-tool qv20-sim; do
    while IFS= read -r -d '' file; do
        [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && elves+=("$file")
    done < <(find "$work/$package" -type f -print0 | sort -z)
done
# The compiler fortifies only the calls whose buffer sizes it knows; the picture module's only
# such calls are memcpy and memmove of sizes known at run time, which hardening-check reports as
# "only unprotected functions found" although it was built with _FORTIFY_SOURCE like the rest.
# Control flow protection: Debian's C start-up files carry no IBT/SHSTK mark, so no program
# linked on Debian amd64 shows it, although Debian 13's flags compile every source with
# -fcf-protection. Branch protection, which Debian 13's hardening-check also knows, is AArch64's.
branch=()
case $(hardening-check --help 2>&1) in *--nobranchprotection*) branch=(--nobranchprotection) ;; esac
hardening() {
    local file status=0 options
    for file in "$@"; do
        options=(--nocfprotection "${branch[@]}")
        [[ "$file" != */wendrel-yield-png.so ]] || options+=(--nofortify)
        hardening-check "${options[@]}" "$file" | sed "s|$work/[^/]*||" || status=1
    done
    return "$status"
}
check "hardening-check (control flow and branch protection aside)" hardening "${elves[@]}"

gui=$work/qv20-calibration-tool
check "desktop-file-validate" desktop-file-validate "$gui"/usr/share/applications/*.desktop
check "appstreamcli validate" appstreamcli validate --no-net --pedantic \
    "$gui/usr/share/metainfo/$component.metainfo.xml"
check "appstreamcli validate (wendrel)" appstreamcli validate --no-net --pedantic \
    "$work/wendrel/usr/share/metainfo/$cli_component.metainfo.xml"
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net "$gui"
check "appstreamcli validate-tree (wendrel)" appstreamcli validate-tree --no-net "$work/wendrel"
compose() {
    local catalog=$work/compose/usr/share/swcatalog/xml/qv20.xml.gz
    appstreamcli compose --no-net --origin=qv20 --result-root="$work/compose" "$gui" || return 1
    [ -f "$catalog" ] || { echo "no catalog $catalog"; return 1; }
    zcat "$catalog" | grep -q "<id>$component</id>" || { echo "the catalog lacks $component"; return 1; }
    zcat "$catalog" | grep -q '<icon type="cached"' || { echo "the catalog has no icon"; return 1; }
    echo "catalog: $(zcat "$catalog" | grep -cE '<component ') component(s), $component with" \
        "$(zcat "$catalog" | grep -oE '<icon type="cached"[^>]*>' | tr '\n' ' ')"
}
check "appstreamcli compose --no-net" compose

headless() {
    local file needed found=0
    for file in "$work"/wendrel/usr/bin/*; do
        needed=$(objdump -p "$file" | awk '/NEEDED/ {print $2}' | tr '\n' ' ')
        echo "${file##*/}: $needed"
        grep -qE 'libQt|libX|libGL|libxcb' <<<"$needed" && found=1
    done
    dpkg-deb -f "$(deb wendrel)" Depends
    return "$found"
}
check "command-line package without graphical libraries" headless

# The firmware directory that the tool searches, a link to where the administrator's files go;
# dpkg owns no file there, so removing the package leaves them without a warning.
firmware_link() {
    local link=$work/wendrel/usr/share/wendrel
    [ -L "$link" ] || { echo "/usr/share/wendrel is not a link"; return 1; }
    echo "/usr/share/wendrel -> $(readlink "$link")"
    [ "$(readlink "$link")" = /var/lib/wendrel/firmware ] || return 1
    [ ! -e "$work/wendrel/var/lib/wendrel" ] || { echo "the package ships /var/lib/wendrel"; return 1; }
    [ -f "$work/wendrel/usr/share/doc/wendrel/README.firmware" ] || { echo "no README.firmware"; return 1; }
}
check "firmware directory /usr/share/wendrel" firmware_link

# The packaged wendrel against the packaged virtual board, as a station would run it.
boards() {
    local run=$work/run
    mkdir -p "$run"
    head -c 20000 /dev/urandom >"$run/ddr_image.bin"
    echo '{"boards": [{"mode": "firmware", "progress": [0, 50, 100]}]}' >"$run/board.json"
    (cd "$run" && "$work/qv20-sim/usr/bin/qv20-sim" --script board.json -- sh -c "
        set -e
        for run in 'DDR ddr_image.bin 100' 'SDH 200 0x1 0x2' 'SPI 100'; do
            '$work/wendrel/usr/bin/wendrel' --report station.jsonl -w \$run >out.txt 2>err.txt &&
                grep -q '^Test Pass\$' out.txt || { cat out.txt err.txt; exit 1; }
            echo \"wendrel -w \$run: \$(grep -c . out.txt) lines, Test Pass\"
        done")
}
check "DDR, SDH and SPI runs on the virtual board" boards

yield_png() {
    local log=$work/run/station.jsonl output
    "$work/both/usr/bin/wendrel-yield" "$log" --png "$work/run/map.png" >/dev/null || return 1
    file "$work/run/map.png"
    file "$work/run/map.png" | grep -q 'PNG image data' || return 1
    output=$("$work/wendrel/usr/bin/wendrel-yield" "$log" --png "$work/run/none.png" 2>&1 >/dev/null)
    local status=$?
    echo "without qv20-calibration-tool: status $status: $output"
    [ "$status" -eq 1 ] && [ ! -e "$work/run/none.png" ] &&
        grep -q 'need the package qv20-calibration-tool' <<<"$output"
}
check "wendrel-yield --png with and without qv20-calibration-tool" yield_png
exit "$failed"
