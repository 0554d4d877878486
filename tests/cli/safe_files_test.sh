#!/bin/sh
# Files written safely on a shared machine and as root, tried as a tester would: a second and a
# third user, a sticky world-writable directory, a link to /dev/null in a private /dev, a small
# full tmpfs, closed descriptors and SIGPIPE. Everything happens in a private mount namespace
# (the users live in a private copy of /etc there) and is removed at the end.
#
# safe_files_test.sh WENDREL WENDREL_YIELD QV20_SIM [--png]
# Status 0 when every case passed, 1 when one failed, 77 (skipped) without root or namespaces.
set -u

if [ "${1:-}" != --inside ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: the users, mounts and device nodes of these cases need root"
        exit 77
    fi
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "skipped: no private mount namespace can be made here (unshare -m)"
        exit 77
    fi
    exec timeout -k 5 240 unshare --mount --propagation private sh "$0" --inside "$@"
fi
shift
WENDREL=$(readlink -f "$1")
YIELD=$(readlink -f "$2")
SIM=$(readlink -f "$3")
PNG=${4:-}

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
expect_same() {
    cmp -s "$1" "$2" || fail "$1 changed: $(head -c 200 "$1")"
}

W=$(mktemp -d /tmp/qv20-safe-files-XXXXXX)
chmod 755 "$W"
# The other users run the programs from here: the build tree may lie in a folder that only
# root can enter (a clone in a directory of mktemp -d's, say).
mkdir -m 755 "$W/bin"
cp "$WENDREL" "$YIELD" "$W/bin/"
# wendrel-yield's picture module, where a package build puts it beside the programs (../lib).
[ ! -d "$(dirname "$YIELD")/../lib" ] || cp -r "$(dirname "$YIELD")/../lib" "$W/lib"
WENDREL="$W/bin/$(basename "$WENDREL")"
YIELD="$W/bin/$(basename "$YIELD")"
# What the users' commands print, where each of them may write it.
R="$W/res"
mkdir -m 1777 "$R"
cleanup() {
    cd /
    umount -l /etc 2>/dev/null
    for m in "$W"/*/full "$W"/etc; do
        umount -l "$m" 2>/dev/null
    done
    [ -n "${KEEP:-}" ] || rm -rf "$W"; [ -n "${KEEP:-}" ] && echo "kept $W"
}
trap cleanup EXIT INT TERM

# Two users of our own, in a copy of /etc that only this namespace sees.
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

ddr_text() {
    printf '7f454c46\n02010100\n00000000\n' >"$1"
}

# --- 1. a setuid file of another user, replaced by root ------------------------------------
case_name=setuid_copy
mkdir "$W/c1" && chown qv20usera "$W/c1"
cd "$W/c1"
as qv20usera sh -c 'printf x > ddr.bin; chmod 4755 ddr.bin'
ddr_text ddr_init.txt
"$WENDREL" -c ddr_init.txt >out 2>&1
expect_status 0 $?
mode=$(stat -c %a ddr.bin)
[ "$mode" = 755 ] || fail "ddr.bin has mode $mode, expected 755 (no setuid)"

# --- 2. a link in a sticky world-writable directory -----------------------------------------
mkdir -m 1777 "$W/shared" && mkdir -m 700 "$W/homeb" && chown qv20userb "$W/homeb"
as qv20userb sh -c "printf 'B keeps this' > '$W/homeb/ddr.bin'"
cp "$W/homeb/ddr.bin" "$W/homeb.keep"
ddr_text "$W/shared/ddr_init.txt"
cd "$W/shared"
# name                   link owner  status  the target written
for row in "other_users_link qv20usera 1 no" \
    "own_link qv20userb 0 yes" \
    "directory_owners_link root 0 yes"; do
    set -- $row
    case_name="sticky_$1"
    ln -s "$W/homeb/ddr.bin" ddr.bin && chown -h "$2" ddr.bin
    as qv20userb sh -c "'$WENDREL' -c ddr_init.txt >'$R/out.$1' 2>&1; echo \$? >'$R/st.$1'"
    cp "$W/homeb/ddr.bin" "$R/after.$1"
    expect_status "$3" "$(cat "$R/st.$1")"
    if [ "$4" = no ]; then
        expect_in "$R/out.$1" "ddr.bin is a link owned by another user; not followed"
        expect_same "$R/after.$1" "$W/homeb.keep"
    else
        cmp -s "$R/after.$1" "$W/homeb.keep" && fail "the link's target was not written"
    fi
    cp "$W/homeb.keep" "$W/homeb/ddr.bin"
    rm -f ddr.bin
done
if [ -n "$PNG" ]; then
    case_name=sticky_png_link
    printf '%s\n' '{"time":"2026-12-18T18:00:00Z","board":"1-1","operation":"SPI","arguments":["100"],"result":"pass","map":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]}' >"$W/shared/spi.jsonl"
    as qv20usera ln -s "$W/homeb/ddr.bin" map.png
    as qv20userb sh -c "'$YIELD' spi.jsonl --png map.png >'$R/out.png' 2>&1; echo \$? >'$R/st.png'"
    expect_status 1 "$(cat "$R/st.png")"
    expect_in "$R/out.png" "map.png is a link owned by another user; not followed"
    expect_same "$W/homeb/ddr.bin" "$W/homeb.keep"
fi

# --- 3. a link to /dev/null, in a private /dev --------------------------------------------
case_name=device_targets
mkdir "$W/c3" && cd "$W/c3" && ddr_text ddr_init.txt
unshare --mount --propagation private sh -c '
    mount -t tmpfs -o size=1m qv20dev /dev || exit 90
    mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 &&
        mknod -m 666 /dev/zero c 1 5 && mknod -m 666 /dev/urandom c 1 9 || exit 90
    ln -s /dev/null ddr.bin
    "$1" -c ddr_init.txt >out.null 2>&1; echo $? >st.null
    if [ -n "$3" ]; then
        "$2" "$4" --png /dev/null >out.png_null 2>&1; echo $? >st.png_null
        "$2" "$4" --png /dev/full >out.png_full 2>&1; echo $? >st.png_full
    fi
    for d in null full zero urandom; do
        [ -c /dev/$d ] || echo "/dev/$d is no longer a character device" >>broken
    done
' sh "$WENDREL" "$YIELD" "$PNG" "$W/shared/spi.jsonl"
[ $? -eq 90 ] && fail "the private /dev could not be made"
expect_status 1 "$(cat st.null)"
expect_in out.null "cannot replace 'ddr.bin': /dev/null is a character device, not a regular file"
if [ -n "$PNG" ]; then
    expect_status 1 "$(cat st.png_null)"
    expect_in out.png_null "/dev/null: cannot write: a character device, not a regular file"
    expect_status 1 "$(cat st.png_full)"
fi
[ -e broken ] && fail "$(cat broken)"
rm -f ddr.bin
mkfifo ddr.bin
"$WENDREL" -c ddr_init.txt >out.fifo 2>&1
expect_status 1 $?
expect_in out.fifo "cannot replace 'ddr.bin': a FIFO, not a regular file"
[ -p ddr.bin ] || fail "the FIFO was replaced"

# --- 4. and 5. closed descriptors and SIGPIPE, against a virtual board ---------------------
mkdir "$W/c4" && cd "$W/c4"
echo '{"boards":[{"mode":"firmware"}]}' >board.json
# name       the command's end                  status  output
for row in "stdout_closed >&- 1" \
    "stderr_closed 2>&- 1" \
    "stdout_full >/dev/full 1" \
    "sigpipe |head_-c_1 1"; do
    set -- $row
    case_name=$1
    redirect=$(echo "$2" | tr _ ' ')
    rm -f r.jsonl st
    case $redirect in
    "|"*) command="('$WENDREL' -w SPI 100 --report r.jsonl; echo \$? >st) $redirect" ;;
    *) command="'$WENDREL' -w SPI 100 --report r.jsonl $redirect; echo \$? >st" ;;
    esac
    "$SIM" --script board.json -- sh -c "$command" >/dev/null 2>err
    expect_status "$3" "$(cat st)"
    lines=$(wc -l <r.jsonl)
    [ "$lines" -eq 1 ] || fail "r.jsonl has $lines lines"
    [ "$(head -c 9 r.jsonl)" = '{"time":"' ] || fail "r.jsonl begins with $(head -c 40 r.jsonl)"
    { tr -d '\n' <r.jsonl | grep -q '"result":"pass","map":\[[01,]*\][,}].*}$' &&
        ! grep -q 'Test Pass\|Successfully' r.jsonl; } ||
        fail "r.jsonl holds more than its line: $(head -c 200 r.jsonl)"
done
case_name=sim_hands_on_signal_dispositions
inner() { "$SIM" --script board.json -- sh -c 'grep SigIgn /proc/self/status' 2>/dev/null; }
default_pipe=$(inner)
ignored_pipe=$(sh -c "trap '' PIPE; $(command -v "$SIM") --script board.json -- sh -c 'grep SigIgn /proc/self/status'" 2>/dev/null)
[ "$default_pipe" != "$ignored_pipe" ] || fail "SigIgn is the same with SIGPIPE ignored or not: $default_pipe"
# Signals 1-31 only: a program cannot give the C library's own (32 and 33, which a build's make
# may leave ignored) their default back.
standard() { printf '%x' $((0x$(echo "$1" | awk '{ print $2 }') & 0x7fffffff)); }
[ "$(standard "$default_pipe")" = "$(standard "$(sh -c 'grep SigIgn /proc/self/status')")" ] ||
    fail "the command got $default_pipe"

# --- 6. a small tmpfs that is full --------------------------------------------------------
case_name=full_disk
mkdir -p "$W/c6/full" && cd "$W/c6"
mount -t tmpfs -o size=256k qv20full full
cp board.json . 2>/dev/null || echo '{"boards":[{"mode":"firmware"}]}' >board.json
# One line that fills the report's first page but 6 bytes: the next line is cut at 6 bytes.
pad=$(head -c 4078 /dev/zero | tr '\0' x)
printf '{"note":"%s"}\n' "$pad" >full/r.jsonl
[ "$(wc -c <full/r.jsonl)" -eq 4090 ] || fail "the first line is not 4090 bytes"
cp full/r.jsonl before.jsonl
dd if=/dev/zero of=full/fill bs=4096 2>/dev/null
"$SIM" --script board.json -- "$WENDREL" -w SPI 100 --report full/r.jsonl >out 2>&1
expect_status 1 $?
expect_in out "cannot write the report 'full/r.jsonl': No space left on device"
expect_same full/r.jsonl before.jsonl
rm full/fill
"$SIM" --script board.json -- "$WENDREL" -w SPI 100 --report full/r.jsonl >out 2>&1
expect_status 0 $?
[ "$(wc -l <full/r.jsonl)" -eq 2 ] || fail "$(wc -l <full/r.jsonl) lines after the second run"
tail -n 1 full/r.jsonl | grep -q '^{"time":"' || fail "the second run's line is not whole"
umount full

# --- 7. output that cannot be written ----------------------------------------------------
cd "$W/c3"
rm -f ddr.bin
ddr_text params.txt
# name              command                                   status  message
for row in "version_full -v >/dev/full 1 No_space_left_on_device" \
    "version_closed -v >&- 1 Bad_file_descriptor" \
    "convert_full -c_params.txt >/dev/full 1 No_space_left_on_device" \
    "version_fine -v >/dev/null 0 -"; do
    set -- $row
    case_name=$1
    args=$(echo "$2" | tr _ ' ')
    sh -c "'$WENDREL' $args $3" 2>err
    expect_status "$4" $?
    if [ "$5" != - ]; then
        expect_in err "cannot write standard output: $(echo "$5" | tr _ ' ')"
    fi
done
case_name=yield_full
"$YIELD" "$W/shared/spi.jsonl" >/dev/full 2>err
expect_status 1 $?
expect_in err "cannot write standard output: No space left on device"

# --- 10. inputs without end, control characters from a log --------------------------------
case_name=endless_ddr_text
"$WENDREL" -c /dev/zero >out 2>&1
expect_status 1 $?
expect_in out "cannot read '/dev/zero': longer than 64 MiB, more than a DDR parameter text can be"
mkdir "$W/c10" && cd "$W/c10"
head -c 5000 /dev/zero >writer.bin && head -c 3000 /dev/zero >trovik.bin
echo '{"boards":[{"mode":"firmware"}]}' >board.json
case_name=config_fifo
mkfifo .config
timeout 60 "$SIM" --script board.json -- "$WENDREL" -w USBD writer.bin >out 2>&1
expect_status 1 $?
expect_in out "cannot replace '.config': a FIFO, not a regular file"
[ -p .config ] || fail ".config is no longer a FIFO"
case_name=endless_info_json
ln -s /dev/zero info.json
timeout 60 "$SIM" --script board.json -- "$WENDREL" -o SETINFO -w USBD writer.bin >out 2>&1
expect_status 1 $?
expect_in out "cannot read 'info.json': longer than 16 MiB, more than info.json can be"
cd "$W/c3"
case_name=endless_log
timeout 60 "$YIELD" /dev/zero >out 2>&1
expect_status 2 $?
expect_in out "/dev/zero:1: longer than 16 MiB; the rest of the file not read"
case_name=escaped_log_fields
printf '{"time":"2026-12-18T18:00:00Z","board":"1-1\\u001b]0;owned\\u0007","operation":"SPI","arguments":["1"],"result":"pass","map":[0%s]}\n' \
    "$(printf ',1%.0s' $(seq 95))" >esc.jsonl
"$YIELD" esc.jsonl --fails 0,0 >out 2>&1
expect_status 0 $?
expect_in out '1-1\x1B]0;owned\x07'
if grep -q "$(printf '\033')" out; then fail "an escape character reached the output"; fi

# --- 9. --png where Qt cannot start, and an empty name --------------------------------------
if [ -n "$PNG" ]; then
    for platform in xcb wayland; do
        case_name=png_without_display_$platform
        env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=$platform \
            "$YIELD" "$W/shared/spi.jsonl" --png map.png >out 2>err
        expect_status 1 $?
        expect_in out "Passed on every board: 96 of 96"
        expect_in err "map.png: not drawn: the Qt platform \"$platform\" could not start"
        [ -e map.png ] && fail "map.png was written"
    done
    case_name=png_empty_name
    "$YIELD" "$W/shared/spi.jsonl" --png "" >out 2>&1
    expect_status 2 $?
    expect_in out "--png: needs a file name"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "every case passed"
