#!/usr/bin/env bash
# The packages in a clean Debian SUITE (bookworm or trixie), as root with debootstrap:
#   build      dpkg-buildpackage -us -uc in a minimal chroot that has only the Build-Depends
#              (apt-get build-dep), with the build-time tests (no /sys there: those that need it
#              are left out and named);
#   check      tools/check_packages.sh in a chroot of the suite: its lintian --pedantic,
#              hardening-check, desktop-file-validate, appstreamcli, the runs on a virtual board;
#   autopkgtest  debian/tests against the packages, with autopkgtest's null runner in a chroot;
#   piuparts   install, remove and purge of the three packages, piuparts' own verdict;
#   install    the command-line package alone, then the windowed one and the virtual boards, in
#              fresh chroots: what each pulls in, the programs run, the firmware directory (an
#              older directory's files moved, the administrator's files kept on remove and
#              purge), reinstall, remove, purge;
#   upgrade    a snapshot of one more commit (in a clone) installed over this one with apt;
#   archive    a signed reprepro archive in a chroot, a station that installs from it and
#              upgrades to the newer snapshot once the archive has it;
#   cross      dpkg-buildpackage -a arm64 -Pcross,nocheck in a chroot with the arm64 Build-Depends.
# Usage: tools/package_chroot.sh SUITE [STEP...] (every step, in this order, by default; each
# step after build needs the packages of an earlier build). The chroots live in WORKDIR,
# default ${QV20_CHROOT_CACHE:-/var/cache/qv20-calibration-tool}/SUITE: WORKDIR/base
# (debootstrap --variant=minbase) is made once and kept, the others are made anew from it. The
# packages land in WORKDIR/debs (the newer snapshot in WORKDIR/debs-next). JOBS (default 4)
# bounds the build's parallel jobs; MIRROR sets the Debian mirror.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: tools/package_chroot.sh SUITE [STEP...]" >&2; exit 2; }
suite=$1
shift
case $suite in
bookworm | trixie) ;;
*) echo "package_chroot.sh: SUITE is bookworm or trixie, not $suite" >&2; exit 2 ;;
esac
all_steps="build check autopkgtest piuparts install upgrade archive cross"
steps=${*:-$all_steps}
for step in $steps; do
    grep -qw -- "$step" <<<"$all_steps" || { echo "unknown step $step (steps: $all_steps)" >&2; exit 2; }
done
work=${QV20_CHROOT_WORKDIR:-${QV20_CHROOT_CACHE:-/var/cache/qv20-calibration-tool}/$suite}
mkdir -p "$work"
work=$(cd "$work" && pwd)
mirror=${MIRROR:-http://deb.debian.org/debian}
jobs=${JOBS:-4}
say() { printf '==> [%s] %s\n' "$suite" "$*"; }
die() { echo "FAILED [$suite]: $*" >&2; exit 1; }

if [ ! -x "$work/base/bin/sh" ]; then
    say "debootstrap --variant=minbase $suite $work/base"
    rm -rf "$work/base.new"
    debootstrap --variant=minbase "$suite" "$work/base.new" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap.log"; die "debootstrap (log: $work/debootstrap.log)"; }
    mv "$work/base.new" "$work/base"
fi
# The suite's updates and security fixes, and fresh package lists each run.
printf '%s\n' "deb $mirror $suite main" "deb $mirror $suite-updates main" \
    "deb http://deb.debian.org/debian-security $suite-security main" >"$work/base/etc/apt/sources.list"
chroot "$work/base" apt-get update -qq >"$work/update.log" 2>&1 ||
    { tail -n 20 "$work/update.log"; die "apt-get update in the base"; }

# fresh NAME: a new chroot NAME from the base, with /proc and /dev/pts mounted until the script
# ends (no /sys, as in a build chroot).
mounted=()
cleanup() {
    local m
    for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || true; done
}
trap cleanup EXIT
fresh() {
    rm -rf "${work:?}/$1"
    : >"$work/$1.log"
    cp -a "$work/base" "$work/$1"
    mount -t proc proc "$work/$1/proc"
    mount -t devpts devpts "$work/$1/dev/pts"
    mounted+=("$work/$1/dev/pts" "$work/$1/proc")
}
in_chroot() {  # in_chroot NAME COMMAND...
    local name=$1
    shift
    chroot "$work/$name" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 HOME=/root "$@"
}
# apt_in NAME LOG ARGS...: apt-get ARGS in chroot NAME, its output appended to WORKDIR/LOG.
apt_in() {
    local name=$1 log=$work/$2
    shift 2
    in_chroot "$name" apt-get -y -qq --no-install-recommends "$@" >>"$log" 2>&1 ||
        { tail -n 20 "$log"; die "apt-get $* in $name (log: $log)"; }
}
installed() { in_chroot "$1" dpkg-query -W -f='${Package}\n' | sort; }
deb_of() { ls "$work/$2/$1"_*.deb; }  # deb_of PACKAGE DIR
epoch=$(git -C "$root" log -1 --format=%ct)
version=$("$root/tools/package_version.sh")

# build_in NAME TREE_ROOT OPTIONS BUILD_DEP_ARGS DPKG_ARGS: the packages of the tree at TREE_ROOT
# (a work tree with tools/package_tree.sh) built in chroot NAME with DEB_BUILD_OPTIONS OPTIONS
# and dpkg-buildpackage DPKG_ARGS, after apt-get build-dep BUILD_DEP_ARGS.
build_in() {
    local name=$1 tree_root=$2 options=$3 dep_args=$4 dpkg_args=$5
    local tree_version src log=$work/$name.log
    tree_version=$("$tree_root/tools/package_version.sh")
    src=/src/qv20-calibration-tool-$tree_version
    rm -rf "$work/$name/src"
    "$tree_root/tools/package_tree.sh" "$work/$name$src"
    : >"$log"
    in_chroot "$name" sh -c "cd $src && apt-get build-dep -y -qq --no-install-recommends $dep_args ./" \
        >>"$log" 2>&1 || { tail -n 20 "$log"; die "apt-get build-dep in $name (log: $log)"; }
    if ! in_chroot "$name" sh -c "cd $src && SOURCE_DATE_EPOCH=$(git -C "$tree_root" log -1 --format=%ct) \
        DEB_BUILD_OPTIONS='parallel=$jobs $options' dpkg-buildpackage -us -uc $dpkg_args" >>"$log" 2>&1; then
        tail -n 40 "$log"
        die "dpkg-buildpackage $dpkg_args in $name (log: $log)"
    fi
}

step_build() {
    say "build chroot: only the Build-Depends, the packages with their tests"
    fresh build
    local before
    before=$(installed build | wc -l)
    build_in build "$root" "" "" ""
    echo "    the base has $before packages; build-dep added $(( $(installed build | wc -l) - before ))"
    grep -E '^tests left out here|tests passed' "$work/build.log" | sed 's/^/    /'
    echo "    skipped: $(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$work/build.log") (the build log says why)"
    rm -rf "$work/debs"
    mkdir -p "$work/debs"
    cp "$work/build/src/"*.deb "$work/build/src/"*.changes "$work/build/src/"*.buildinfo \
        "$work/build/src/"*.dsc "$work/build/src/"*.tar.xz "$work/debs/"
    say "built in the chroot:"
    (cd "$work/debs" && for deb in *.deb; do
        printf '    %s  %s  %s bytes, Installed-Size %s KiB\n' "$(sha256sum <"$deb" | cut -d" " -f1)" \
            "$deb" "$(stat -c %s "$deb")" "$(dpkg-deb -f "$deb" Installed-Size)"
    done)
}

step_check() {
    say "the package checks with $suite's tools (tools/check_packages.sh)"
    fresh check
    mkdir -p "$work/check/debs" "$work/check/tools"
    cp "$work/debs/"* "$work/check/debs/"
    cp "$root/tools/check_packages.sh" "$work/check/tools/"
    # librsvg2-common: the SVG loader with which appstreamcli compose reads the scalable icon.
    apt_in check check.log install lintian devscripts desktop-file-utils appstream appstream-compose \
        librsvg2-common file binutils
    apt_in check check.log install "/debs/$(basename "$(deb_of wendrel debs)")" \
        "/debs/$(basename "$(deb_of qv20-calibration-tool debs)")" "/debs/$(basename "$(deb_of qv20-sim debs)")"
    local placeholder=()
    grep -q '^Maintainer: QV20 calibration tool developers <qv20-tool@localhost>$' \
        "$work"/debs/*.dsc && placeholder=(--placeholder-maintainer)
    echo "    lintian $(in_chroot check lintian --version | cut -d' ' -f2), $(in_chroot check appstreamcli --version)"
    in_chroot check /tools/check_packages.sh "${placeholder[@]}" \
        "/debs/$(basename "$(ls "$work"/debs/*.changes)")" | sed 's/^/    /'
    [ "${PIPESTATUS[0]}" -eq 0 ] || die "the package checks (above)"
}

step_autopkgtest() {
    say "autopkgtest (debian/tests) with the null runner in a chroot"
    fresh autopkgtest
    mkdir -p "$work/autopkgtest/debs"
    cp "$work"/debs/*.deb "$work/autopkgtest/debs/"
    rm -rf "$work/autopkgtest/src"
    "$root/tools/package_tree.sh" "$work/autopkgtest/src"
    apt_in autopkgtest autopkgtest.log install autopkgtest
    local status=0
    in_chroot autopkgtest sh -c 'autopkgtest /debs/wendrel_*.deb /debs/qv20-calibration-tool_*.deb \
        /debs/qv20-sim_*.deb /src/ -- null' >"$work/autopkgtest.out" 2>&1 || status=$?
    sed -n '/@@@@@@@@@@@@@@@@@@@@ summary$/,$p' "$work/autopkgtest.out" |
        grep -E '^[a-z0-9.+-]+ +(PASS|FAIL|SKIP|FLAKY)' | sed 's/^/    /'
    [ "$status" -eq 0 ] || { tail -n 30 "$work/autopkgtest.out"; die "autopkgtest ended with $status (log: $work/autopkgtest.out)"; }
}

step_piuparts() {
    say "piuparts: install, remove, purge of the three packages"
    local status=0
    # debconf's working directory, which Debian 13's piuparts (1.6) ignores as it does the rest
    # of /var/cache/debconf; this is Debian 12's piuparts.
    piuparts --existing-chroot="$work/base" --distribution="$suite" --mirror="$mirror main" \
        --no-upgrade-test --ignore=/var/cache/debconf/tmp.ci/ \
        "$(deb_of wendrel debs)" "$(deb_of qv20-calibration-tool debs)" "$(deb_of qv20-sim debs)" \
        >"$work/piuparts.log" 2>&1 || status=$?
    grep -E '(PASS|FAIL):' "$work/piuparts.log" | sed 's/^[0-9:m.s ]*//; s/^/    /' | tail -n 5
    [ "$status" -eq 0 ] || { tail -n 40 "$work/piuparts.log"; die "piuparts (log: $work/piuparts.log)"; }
}

# try NAME DEB...: the packages installed with apt in chroot NAME; how many came with them.
try() {
    local name=$1 before after
    shift
    mkdir -p "$work/$name/debs"
    cp "$@" "$work/$name/debs/"
    before=$(installed "$name")
    local args=()
    for deb in "$@"; do args+=("/debs/$(basename "$deb")"); done
    apt_in "$name" "$name.log" install "${args[@]}"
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

step_install() {
    local wendrel_deb
    wendrel_deb=$(basename "$(deb_of wendrel debs)")
    say "the command-line package alone, over a firmware directory of the older layout"
    fresh cli
    # What an older package or a build from source left: a real directory with an admin's file.
    mkdir -p "$work/cli/usr/share/wendrel/ddrimg"
    echo blob >"$work/cli/usr/share/wendrel/ddrimg/enc_board_init.bin"
    echo old >"$work/cli/usr/share/wendrel/README"
    try cli "$work/debs/$wendrel_deb"
    grep -h 'firmware files' "$work/cli.log" | sed 's/^/    /'
    [ "$(readlink "$work/cli/usr/share/wendrel")" = /var/lib/wendrel/firmware ] ||
        die "/usr/share/wendrel is not the link to /var/lib/wendrel/firmware"
    [ "$(cat "$work/cli/var/lib/wendrel/firmware/ddrimg/enc_board_init.bin")" = blob ] ||
        die "the administrator's init blob did not move to /var/lib/wendrel/firmware/ddrimg"
    [ ! -e "$work/cli/usr/share/wendrel.dpkg-backup" ] || die "the old directory is still set aside"
    echo "    /usr/share/wendrel -> /var/lib/wendrel/firmware; the init blob moved to ddrimg/ there"
    in_chroot cli sh -c 'cd /tmp && wendrel -v && wendrel-yield --help >/dev/null && wendrel-pack --help >/dev/null && echo "    wendrel, wendrel-yield, wendrel-pack run"'
    in_chroot cli sh -c 'ls /usr/share/doc/wendrel/ | tr "\n" " "; echo' | sed 's/^/    doc: /'
    in_chroot cli sh -c 'if dpkg -l | grep -qiE "libqt|libx11"; then echo "    Qt or X11 installed!"; exit 1; fi; echo "    no Qt, no X11"'
    say "reinstall, remove, purge with the administrator's firmware in place"
    in_chroot cli sh -c 'echo writer >/usr/share/wendrel/trovik.bin'
    apt_in cli cli.log install --reinstall "/debs/$wendrel_deb"
    : >"$work/cli-remove.log"
    apt_in cli cli-remove.log remove wendrel
    [ ! -e "$work/cli/usr/bin/wendrel" ] || die "wendrel still installed after remove"
    ! grep -i 'not empty' "$work/cli-remove.log" || die "remove warned of a directory not empty"
    [ -f "$work/cli/var/lib/wendrel/firmware/trovik.bin" ] || die "remove took the firmware"
    echo "    removed without a warning; the firmware stays in /var/lib/wendrel/firmware"
    in_chroot cli dpkg --purge wendrel >"$work/cli-purge.log" 2>&1 || { cat "$work/cli-purge.log"; die "purge"; }
    grep -h 'wendrel: purged' "$work/cli-purge.log" | sed 's/^/    purge: /'
    grep -q 'keeps the 2 firmware file' "$work/cli-purge.log" || die "purge did not say what it left"
    local left
    left=$(in_chroot cli dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' wendrel 2>&1 || true)
    echo "    after purge: ${left:-nothing}"
    [ -z "$(find "$work/cli/usr/share/wendrel" "$work/cli/usr/share/doc/wendrel" 2>/dev/null)" ] ||
        die "files left after purge"
    rm -r "$work/cli/var/lib/wendrel/firmware"
    in_chroot cli apt-get install -y -qq "/debs/$wendrel_deb" >>"$work/cli.log" 2>&1
    in_chroot cli dpkg --purge wendrel >"$work/cli-purge.log" 2>&1
    [ ! -e "$work/cli/var/lib/wendrel" ] || die "an empty /var/lib/wendrel left after purge"
    echo "    purged without firmware: /var/lib/wendrel gone"

    say "the windowed package (with wendrel)"
    fresh gui
    try gui "$(deb_of wendrel debs)" "$(deb_of qv20-calibration-tool debs)"
    say "and the virtual boards"
    try gui "$(deb_of qv20-sim debs)"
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
}

# The snapshot of one more commit, from a clone of HEAD: a line added to the firmware README
# (installed as /usr/share/doc/wendrel/README.firmware) tells the two builds' files apart. Made
# once for each HEAD (WORKDIR/debs-next/done names it).
marker="Built from the commit after $(git -C "$root" rev-parse --short=7 HEAD) (upgrade test)."
step_next_build() {
    local head
    head=$(git -C "$root" rev-parse HEAD)
    [ "$(cat "$work/debs-next/done" 2>/dev/null)" != "$head" ] || return 0
    say "a snapshot of one more commit (a clone of HEAD) built in the build chroot"
    local clone=$work/next-clone
    rm -rf "$clone"
    git clone -q "$root" "$clone"
    echo "$marker" >>"$clone/packaging/README.wendrel"
    git -C "$clone" -c user.name=upgrade-test -c user.email=upgrade-test@localhost commit -q -a \
        --date="@$((epoch + 60))" -m "upgrade test: one more commit"
    GIT_COMMITTER_DATE="@$((epoch + 60))" git -C "$clone" -c user.name=upgrade-test \
        -c user.email=upgrade-test@localhost commit -q --amend --no-edit
    mountpoint -q "$work/build/proc" || fresh build  # the build step made it in this run, or not
    build_in build "$clone" nocheck "-P nocheck" "-b -Pnocheck"
    rm -rf "$work/debs-next"
    mkdir -p "$work/debs-next"
    cp "$work/build/src/"*.deb "$work/debs-next/"
    rm -rf "$clone"
    echo "$head" >"$work/debs-next/done"
}

# installed_is NAME DEB: the installed wendrel in chroot NAME is the one of DEB: its version,
# its files as dpkg --verify sees them against DEB's checksums, and the README's marker.
installed_is() {
    local name=$1 deb=$2 want have
    want=$(dpkg-deb -f "$deb" Version)
    have=$(in_chroot "$name" dpkg-query -W -f='${Version}' wendrel)
    [ "$have" = "$want" ] || die "$name has wendrel $have installed, not $want"
    in_chroot "$name" dpkg --verify wendrel || die "$name: wendrel's files are not those of $want"
    cmp -s "$work/$name/usr/bin/wendrel" <(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/wendrel) ||
        die "$name: /usr/bin/wendrel is not that of $(basename "$deb")"
    echo "    $name: wendrel $have installed, /usr/bin/wendrel and its files those of $(basename "$deb")"
}

step_upgrade() {
    step_next_build
    local old new
    old=$(deb_of wendrel debs)
    new=$(deb_of wendrel debs-next)
    say "upgrade: apt-get install ./$(basename "$new") over $(basename "$old")"
    dpkg --compare-versions "$(dpkg-deb -f "$new" Version)" gt "$(dpkg-deb -f "$old" Version)" ||
        die "the newer commit's snapshot does not sort above the older"
    fresh upgrade
    mkdir -p "$work/upgrade/debs"
    cp "$old" "$new" "$work/upgrade/debs/"
    apt_in upgrade upgrade.log install "/debs/$(basename "$old")"
    installed_is upgrade "$old"
    apt_in upgrade upgrade.log install "/debs/$(basename "$new")"
    installed_is upgrade "$new"
    grep -qxF "$marker" <(zcat -f "$work/upgrade/usr/share/doc/wendrel/README.firmware"*) ||
        die "the newer README.firmware is not installed"
    echo "    the newer commit's README.firmware installed"
}

# The station's archive: reprepro, signed with a key made for the test, in a chroot; the
# stations reach it as a file: source here (over HTTP in a plant, see README).
step_archive() {
    step_next_build
    say "a signed reprepro archive, a station that installs from it and upgrades"
    fresh archive
    apt_in archive archive.log install reprepro gnupg
    mkdir -p "$work/archive/srv/qv20/conf" "$work/archive/incoming"
    cat >"$work/archive/srv/qv20/conf/distributions" <<EOF
Origin: QV20 stations
Label: QV20 stations
Codename: stations
Architectures: amd64
Components: non-free
Description: the QV20 calibration tool for the test stations
SignWith: default
EOF
    in_chroot archive sh -c 'gpg --batch --passphrase "" --quick-gen-key "QV20 station archive <qv20-archive@localhost>" ed25519 sign never &&
        gpg --export >/srv/qv20/qv20-archive.gpg' >>"$work/archive.log" 2>&1 ||
        { tail "$work/archive.log"; die "the archive's key"; }
    publish() {  # publish DEB...: into the archive, then the archive copied to the station
        cp "$@" "$work/archive/incoming/"
        local deb
        for deb in "$@"; do
            in_chroot archive reprepro -b /srv/qv20 -C non-free includedeb stations "/incoming/$(basename "$deb")" \
                >>"$work/archive.log" 2>&1 || { tail "$work/archive.log"; die "reprepro includedeb"; }
        done
        rm -rf "$work/station/srv/qv20"
        mkdir -p "$work/station/srv"
        cp -a "$work/archive/srv/qv20" "$work/station/srv/"
    }
    fresh station
    publish "$(deb_of wendrel debs)" "$(deb_of qv20-sim debs)"
    in_chroot archive reprepro -b /srv/qv20 list stations | sed 's/^/    archive: /'
    mkdir -p "$work/station/etc/apt/keyrings"
    cp "$work/archive/srv/qv20/qv20-archive.gpg" "$work/station/etc/apt/keyrings/qv20-archive.gpg"
    echo "deb [signed-by=/etc/apt/keyrings/qv20-archive.gpg] file:/srv/qv20 stations non-free" \
        >"$work/station/etc/apt/sources.list.d/qv20.list"
    apt_in station station.log update
    apt_in station station.log install wendrel qv20-sim
    installed_is station "$(deb_of wendrel debs)"
    publish "$(deb_of wendrel debs-next)" "$(deb_of qv20-sim debs-next)"
    in_chroot archive reprepro -b /srv/qv20 list stations | sed 's/^/    archive: /'
    apt_in station station.log update
    apt_in station station.log upgrade
    installed_is station "$(deb_of wendrel debs-next)"
    # An archive whose signed index was changed is refused.
    sed -i 's/^Origin: QV20 stations$/Origin: QV21 stations/' "$work/station/srv/qv20/dists/stations/InRelease"
    rm -f "$work/station/srv/qv20/dists/stations/Release.gpg"
    in_chroot station apt-get update >"$work/station-badsig.log" 2>&1 || true
    # The index apt goes on with (a refused one stays in lists/partial/).
    ! grep -qs 'QV21 stations' "$work/station/var/lib/apt/lists/"*_InRelease ||
        die "apt took a changed InRelease (log: $work/station-badsig.log)"
    grep -qE 'BADSIG|not signed|signature verification failed|manipulated' "$work/station-badsig.log" ||
        die "apt did not say that the changed InRelease failed its check (log: $work/station-badsig.log)"
    echo "    a changed InRelease is refused: $(grep -m1 -oE 'BADSIG [^ ]+|The repository .* is not signed|Message has been manipulated' "$work/station-badsig.log")"
}

step_cross() {
    say "cross build for arm64: dpkg-buildpackage -a arm64 -Pcross,nocheck"
    fresh cross
    in_chroot cross dpkg --add-architecture arm64
    apt_in cross cross.log update
    apt_in cross cross.log install crossbuild-essential-arm64 dpkg-dev
    build_in cross "$root" nocheck "-a arm64 -P cross,nocheck" "-a arm64 -Pcross,nocheck -b"
    local deb arch
    for deb in "$work"/cross/src/*_arm64.deb; do
        arch=$(dpkg-deb -f "$deb" Architecture)
        [ "$arch" = arm64 ] || die "$(basename "$deb") is for $arch"
        echo "    $(basename "$deb")"
    done
    local program
    program=$(file - < <(dpkg-deb --fsys-tarfile "$work"/cross/src/wendrel_*_arm64.deb |
        tar -xOf - ./usr/bin/wendrel))
    echo "    /usr/bin/wendrel of wendrel_*_arm64.deb: ${program#*: }" | cut -c1-110
    grep -q 'ARM aarch64' <<<"$program" || die "wendrel is not an arm64 program"
}

for step in $steps; do
    "step_$step"
done
say "passed: $steps"
