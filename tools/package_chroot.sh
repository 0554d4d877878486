#!/usr/bin/env bash
# The packages in a clean Debian 12: builds them with dpkg-buildpackage -us -uc -b in a minimal
# chroot that has only the Build-Depends installed (apt-get build-dep on debian/control), then
# installs, in fresh minimal chroots, the command-line package alone and the windowed one, and
# says how many packages each pulled in and their size; runs the programs there, a DDR, SDH and
# SPI run on the packaged virtual board, wendrel-yield --png, a reinstall, remove and purge.
# Needs root and debootstrap. Usage: tools/package_chroot.sh WORKDIR
# WORKDIR/base (debootstrap --variant=minbase bookworm) is made once and kept; the chroots are
# made anew from it. The built packages land in WORKDIR/debs.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: tools/package_chroot.sh WORKDIR" >&2; exit 2; }
work=$(mkdir -p "$1" && cd "$1" && pwd)
mirror=${MIRROR:-http://deb.debian.org/debian}
say() { printf '==> %s\n' "$*"; }

if [ ! -x "$work/base/bin/sh" ]; then
    say "debootstrap --variant=minbase bookworm $work/base"
    debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log"
    printf '%s\n' "deb $mirror bookworm-updates main" \
        "deb http://deb.debian.org/debian-security bookworm-security main" \
        >>"$work/base/etc/apt/sources.list"
    chroot "$work/base" apt-get update -qq
fi

# fresh NAME: a new chroot NAME from the base, with /proc mounted until the script ends.
mounted=()
cleanup() {
    local m
    for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || true; done
}
trap cleanup EXIT
fresh() {
    rm -rf "${work:?}/$1"
    cp -a "$work/base" "$work/$1"
    mount -t proc proc "$work/$1/proc"
    mount -t devpts devpts "$work/$1/dev/pts"
    mounted+=("$work/$1/dev/pts" "$work/$1/proc")
}
in_chroot() {  # in_chroot NAME COMMAND...
    local name=$1
    shift
    chroot "$work/$name" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"
}
installed() { in_chroot "$1" dpkg-query -W -f='${Package}\n' | sort; }

say "build chroot: only the Build-Depends"
fresh build
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
src=/src/qv20-calibration-tool-$version
"$root/tools/package_tree.sh" "$work/build$src"
before=$(installed build | wc -l)
in_chroot build sh -c "cd $src && apt-get build-dep -y -qq --no-install-recommends ./" \
    >"$work/build-deps.log" 2>&1 || { tail -n 20 "$work/build-deps.log"; exit 1; }
echo "    the base has $before packages; build-dep added $(( $(installed build | wc -l) - before ))"
in_chroot build sh -c "cd $src && dpkg-checkbuilddeps && echo '    dpkg-checkbuilddeps: satisfied'"
epoch=$(git -C "$root" log -1 --format=%ct)
if ! in_chroot build sh -c "cd $src && SOURCE_DATE_EPOCH=$epoch DEB_BUILD_OPTIONS=parallel=${JOBS:-4} dpkg-buildpackage -us -uc -b" \
    >"$work/build.log" 2>&1; then
    tail -n 30 "$work/build.log"
    echo "dpkg-buildpackage failed in the chroot; the whole output is in $work/build.log"
    exit 1
fi
rm -rf "$work/debs"
mkdir -p "$work/debs"
cp "$work/build/src/"*.deb "$work/build/src/"*.changes "$work/debs/"
say "built in the chroot:"
(cd "$work/debs" && for deb in *.deb; do
    printf '    %s  %s  %s bytes, Installed-Size %s KiB\n' "$(sha256sum <"$deb" | cut -d" " -f1)" \
        "$deb" "$(stat -c %s "$deb")" "$(dpkg-deb -f "$deb" Installed-Size)"
done)

# try NAME DEB...: a fresh chroot, the packages installed with apt; how many came with them.
try() {
    local name=$1 before after
    shift
    fresh "$name"
    mkdir -p "$work/$name/debs"
    cp "$@" "$work/$name/debs/"
    before=$(installed "$name")
    local args=()
    for deb in "$@"; do args+=("/debs/$(basename "$deb")"); done
    in_chroot "$name" apt-get install -y -qq --no-install-recommends "${args[@]}" \
        >"$work/$name.log" 2>&1 || { tail -n 20 "$work/$name.log"; exit 1; }
    after=$(installed "$name")
    report "$name" "$before" "$after" "$@"
}
# report NAME BEFORE AFTER DEB...: the packages that came, their count beside the given ones,
# and the sum of their Installed-Size.
report() {
    local name=$1 before=$2 after=$3 added ours deps kib
    shift 3
    added=$(comm -13 <(echo "$before") <(echo "$after"))
    ours=$(for deb in "$@"; do dpkg-deb -f "$deb" Package; done)
    deps=$(grep -vxF "$ours" <<<"$added" || true)
    kib=$(in_chroot "$name" dpkg-query -W -f='${Installed-Size}\n' $added | awk '{ s += $1 } END { print s }')
    echo "    $(tr '\n' ' ' <<<"$ours")+ $(wc -w <<<"$deps") dependencies: $(wc -l <<<"$added")" \
        "packages, $kib KiB installed (Installed-Size)"
    echo "      dependencies: $(tr '\n' ' ' <<<"$deps")"
}

say "the command-line package alone"
try cli "$work"/debs/wendrel_*.deb
in_chroot cli sh -c 'cd /tmp && wendrel -v && wendrel-yield --help >/dev/null && wendrel-pack --help >/dev/null && echo "    wendrel, wendrel-yield, wendrel-pack run"'
in_chroot cli sh -c 'ls /usr/share/doc/wendrel/ | tr "\n" " "; echo' | sed 's/^/    doc: /'
in_chroot cli sh -c 'if dpkg -l | grep -qiE "libqt|libx11"; then echo "    Qt or X11 installed!"; exit 1; fi; echo "    no Qt, no X11"'
say "reinstall, remove, purge"
in_chroot cli apt-get install -y -qq --reinstall /debs/"$(basename "$work"/debs/wendrel_*.deb)" \
    >>"$work/cli.log" 2>&1
in_chroot cli apt-get remove -y -qq wendrel >>"$work/cli.log" 2>&1
[ -e "$work/cli/usr/bin/wendrel" ] && { echo "wendrel still installed after remove"; exit 1; }
in_chroot cli dpkg --purge wendrel >>"$work/cli.log" 2>&1
left=$(in_chroot cli dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' wendrel 2>&1 || true)
echo "    after purge: ${left:-nothing}"
[ -z "$(find "$work/cli/usr/share/wendrel" "$work/cli/usr/share/doc/wendrel" 2>/dev/null)" ] ||
    { echo "files left after purge"; exit 1; }
echo "    reinstalled, removed, purged: nothing left"

say "the windowed package (with wendrel)"
try gui "$work"/debs/wendrel_*.deb "$work"/debs/qv20-calibration-tool_*.deb
say "and the virtual boards"
before=$(installed gui)
cp "$work"/debs/qv20-sim_*.deb "$work/gui/debs/"
in_chroot gui apt-get install -y -qq --no-install-recommends /debs/"$(basename "$work"/debs/qv20-sim_*.deb)" \
    >>"$work/gui.log" 2>&1 || { tail -n 20 "$work/gui.log"; exit 1; }
report gui "$before" "$(installed gui)" "$work"/debs/qv20-sim_*.deb
in_chroot gui sh -c 'cd /tmp && qv20-calibration-tool --version && QT_QPA_PLATFORM=offscreen qv20-calibration-tool --help >/dev/null && echo "    qv20-calibration-tool runs"'
in_chroot gui sh -c '
    set -e
    mkdir -p /tmp/run && cd /tmp/run
    head -c 20000 /dev/urandom > ddr_image.bin
    echo "{\"boards\": [{\"mode\": \"firmware\"}]}" > board.json
    qv20-sim --script board.json -- sh -c "
        set -e
        for run in \"DDR ddr_image.bin 100\" \"SDH 200 0x1 0x2\" \"SPI 100\"; do
            wendrel --report station.jsonl -w \$run 2>/dev/null | grep -qx \"Test Pass\"
            echo \"    wendrel -w \$run: Test Pass\"
        done"
    wendrel-yield station.jsonl --png map.png >/dev/null 2>&1
    echo "    wendrel-yield --png: $(head -c 4 map.png | tail -c 3) picture, $(wc -c < map.png) bytes"'
