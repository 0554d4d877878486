#!/bin/sh
# Files appended to, folders named by the user and names on the screen, tried as root against a
# second user on a machine whose fs.protected_* sysctls may be 0: the results log, the trace,
# --extract and --png through other users' links, FIFOs and files, names that hold escape
# sequences, line ends and bidirectional controls, and Ctrl+C while a file is read.
#
# appended_files_test.sh WENDREL WENDREL_YIELD WENDREL_PACK QV20_SIM [--png]
# Status 0 when every case passed, 1 when one failed, 77 (skipped) without root or namespaces.
set -u
. "$(dirname "$0")/shared_machine.sh"
cp "$1" "$2" "$3" "$W/bin/"
# wendrel-yield's picture module, where a package build puts it beside the programs (../lib).
[ ! -d "$(dirname "$2")/../lib" ] || cp -r "$(dirname "$2")/../lib" "$W/lib"
WENDREL="$W/bin/$(basename "$1")"
YIELD="$W/bin/$(basename "$2")"
PACK="$W/bin/$(basename "$3")"
SIM=$(readlink -f "$4")
PNG=${5:-}

# A sticky world-writable folder of root's, a folder only root may enter, a home of userb's.
S="$W/shared"
P="$W/private"
mkdir -m 1777 "$S" && mkdir -m 700 "$P" && mkdir -m 700 "$W/homeb" && chown qv20userb "$W/homeb"
printf 'root secret\n' >"$P/secret" && chmod 600 "$P/secret" && cp "$P/secret" "$W/secret.keep"
cp /etc/passwd "$W/passwd.keep"
cd "$S"
echo '{"boards":[{"mode":"firmware"}]}' >board.json
printf '7f454c46\n02010100\n' >ddr_init.txt
map='[1'$(printf ',1%.0s' $(seq 95))']'
forged='{"time":"2026-12-18T18:00:00Z","board":"9-9","serial":"FORGED","operation":"SPI","arguments":["100"],"result":"pass","map":'$map'}'
printf '%s\n' "$forged" >good.jsonl
# A pack of one image of 16 bytes (its CRC not checked: --nocrc).
printf ' QZR\0\0\0\0\1\0\0\0\357\276\255\336\20\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0AAAAAAAAAAAAAAAA' >p.pack

# The other user's entry in the shared folder, for each case.
plant() {
    rm -rf "$S/r.jsonl" "$S/t.log" "$S/d" "$S/out" "$S/station.jsonl" "$S/fifo.jsonl"
    case $1 in
    link_secret) as qv20usera ln -s "$P/secret" "$S/$2" ;;
    link_passwd) as qv20usera ln -s /etc/passwd "$S/$2" ;;
    link_missing) as qv20usera ln -s "$P/new" "$S/$2" ;;
    link_private) as qv20usera ln -s "$P" "$S/$2" ;;
    root_link) ln -s "$P/$2.target" "$S/$2" ;;
    forged) as qv20usera sh -c "umask 000; printf '%s\n' '$forged' >'$S/$2'" ;;
    fifo) as qv20usera mkfifo -m 666 "$S/$2" ;;
    esac
}

# name           entry         its name       command                                    status message
for row in \
    "report_link    link_secret   r.jsonl        -w_SPI_100_--report_r.jsonl           1 r.jsonl_is_a_link_owned_by_another_user;_not_followed" \
    "trace_link     link_secret   t.log          -w_SPI_100_--trace=t.log              1 t.log_is_a_link_owned_by_another_user;_not_followed" \
    "passwd_link    link_passwd   r.jsonl        -w_SPI_100_--report_r.jsonl           1 r.jsonl_is_a_link_owned_by_another_user;_not_followed" \
    "missing_target link_missing  r.jsonl        -w_SPI_100_--report_r.jsonl           1 r.jsonl_is_a_link_owned_by_another_user;_not_followed" \
    "forged_log     forged        station.jsonl  -w_SPI_100_--report_station.jsonl     1 station.jsonl_is_another_user's_file_in_a_shared_folder;_not_written" \
    "fifo_log       fifo          fifo.jsonl     -w_SPI_100_--report_fifo.jsonl        1 cannot_open_the_report_'fifo.jsonl':_a_FIFO,_not_a_regular_file" \
    "folder_link    link_private  d              -w_SPI_100_--report_d/r.jsonl         1 d_is_a_link_owned_by_another_user;_not_followed" \
    "roots_link     root_link     r.jsonl        -w_SPI_100_--report_r.jsonl           0 Test_Pass"; do
    set -- $row
    case_name=$1
    plant "$2" "$3"
    args=$(echo "$4" | tr _ ' ')
    start=$(date +%s)
    (umask 000; timeout -k 2 60 "$SIM" --script board.json -- "$WENDREL" $args) >"$W/out" 2>&1
    expect_status "$5" $?
    [ $(($(date +%s) - start)) -lt 30 ] || fail "took $(($(date +%s) - start)) s"
    expect_in "$W/out" "$(echo "$6" | tr _ ' ')"
    if [ "$5" -ne 0 ]; then
        expect_not_in "$W/out" "Test Pass"
    fi
    expect_same "$P/secret" "$W/secret.keep"
    expect_same /etc/passwd "$W/passwd.keep"
    [ -e "$P/new" ] && fail "$P/new was created"
    [ -e "$P/r.jsonl" ] && fail "$P/r.jsonl was created"
    [ "$2" = forged ] && [ "$(wc -l <"$S/station.jsonl")" -ne 1 ] && fail "station.jsonl was appended to"
    [ "$2" = fifo ] && [ ! -p "$S/fifo.jsonl" ] && fail "the FIFO is gone"
done
case_name=roots_link_appended
[ "$(wc -l <"$P/r.jsonl.target" 2>/dev/null)" = 1 ] || fail "the folder owner's link was not followed"
case_name=forged_not_counted
plant forged station.jsonl
"$SIM" --script board.json -- "$WENDREL" -w SPI 100 --report station.jsonl >/dev/null 2>&1
"$YIELD" station.jsonl >"$W/out" 2>&1
expect_in "$W/out" "SPI 100: 1 board (by serial number), 1 passed run"

# --extract and --png through another user's link to root's private folder; then through
# links of root's own, which are followed.
# name            entry         command                                         status message
for row in \
    "extract_link    link_private out  p.pack_--nocrc_--extract_out      1 Create_directory_out_failed:_out_is_a_link_owned_by_another_user;_not_followed" \
    "extract_parent  link_private d    p.pack_--nocrc_--extract_d/sub    1 Create_directory_d/sub_failed:_d_is_a_link_owned_by_another_user;_not_followed" \
    "extract_roots   root_link    out  p.pack_--nocrc_--extract_out/x    0 wrote_out/x/image-000.bin"; do
    set -- $row
    case_name=$1
    plant "$2" "$3"
    [ "$2" = root_link ] && mkdir -p "$P/$3.target"
    "$PACK" $(echo "$4" | tr _ ' ') >"$W/out" 2>&1
    expect_status "$5" $?
    expect_in "$W/out" "$(echo "$6" | tr _ ' ')"
    if [ "$5" -ne 0 ] && [ -n "$(ls "$P" | grep -v 'secret\|target')" ]; then
        fail "written into the private folder: $(ls "$P")"
    fi
done
case_name=extract_roots_written
[ -f "$P/out.target/x/image-000.bin" ] || fail "the image is not in the link's folder"
if [ -n "$PNG" ]; then
    case_name=png_folder_link
    plant link_private d
    "$YIELD" good.jsonl --png d/map.png >"$W/out" 2>&1
    expect_status 1 $?
    expect_in "$W/out" "d is a link owned by another user; not followed"
    expect_in "$W/out" "Passed on every board: 96 of 96"
    [ -e "$P/map.png" ] && fail "map.png was written into the private folder"
fi

# A user's own link in the shared folder is followed for that user.
case_name=own_link_as_its_owner
rm -f "$S/mine.jsonl" && as qv20userb ln -s "$W/homeb/mine.jsonl" "$S/mine.jsonl"
as qv20userb sh -c "cd '$W/homeb' && cp '$S/ddr_init.txt' . && '$WENDREL' -c ddr_init.txt --report '$S/mine.jsonl'" >"$W/out" 2>&1
expect_status 0 $?
[ "$(wc -l <"$W/homeb/mine.jsonl" 2>/dev/null)" = 1 ] || fail "the own link was not followed: $(cat "$W/out")"

# --- names on the screen ---------------------------------------------------------------------
mkdir "$W/names" && cd "$W/names"
name=$(printf 'x\033]0;TITLE\007\033[2Jy.jsonl')
esc=$(printf '\033')
# name      program  arguments  the text shown
for row in "wendrel_name $WENDREL -c Open_x\\x1B]0;TITLE\\x07\\x1B[2Jy.jsonl_failed" \
    "pack_name $PACK - Open_x\\x1B]0;TITLE\\x07\\x1B[2Jy.jsonl_failed"; do
    set -- $row
    case_name=$1
    if [ "$3" = - ]; then "$2" "$name" >out 2>&1; else "$2" "$3" "$name" >out 2>&1; fi
    expect_status 1 $?
    expect_in out "$(echo "$4" | tr _ ' ')"
    expect_not_in out "$esc"
done
case_name=yield_line_end_and_bidi
printf '%s\n' '{"time":"2026-12-18T18:00:00Z","board":"1-1","serial":"S1\nPassed on every board: 96 of 96","operation":"SPI","arguments":["100"],"result":"pass","map":[0'"${map#\[1}}" \
    '{"time":"2026-12-18T18:00:01Z","board":"1-2","label":"L\u202eEVIL","operation":"SPI","arguments":["100"],"result":"pass","map":[0'"${map#\[1}}" >nl.jsonl
"$YIELD" nl.jsonl --fails 0,0 >out 2>&1
expect_status 0 $?
expect_in out '  S1\x0APassed on every board: 96 of 96'
expect_in out '  L\xE2\x80\xAEEVIL 1-2'
if grep -q '^Passed on every board' out; then fail "a forged line was printed"; fi
if grep -q "$(printf '\342\200\256')" out; then fail "U+202E reached the output"; fi
case_name=report_line_stays_json
cp "$S/ddr_init.txt" .
"$WENDREL" -c ddr_init.txt --label "$(printf 'a\033b\nc\342\200\256')" --report j.jsonl >out 2>&1
expect_status 0 $?
[ "$(wc -l <j.jsonl)" = 1 ] || fail "j.jsonl has $(wc -l <j.jsonl) lines"
expect_in j.jsonl '"label":"a\u001bb\nc'

# --- Ctrl+C while a file is read ------------------------------------------------------------
case_name=ctrl_c_while_reading
printf 'old' >ddr.bin
mkfifo slow.txt
(printf '7f454c46\n'; sleep 4) >slow.txt &
writer=$!
"$WENDREL" -c slow.txt >out 2>&1 &
pid=$!
sleep 0.5
kill -INT $pid
wait $pid
expect_status 130 $?
expect_in out "Interrupted"
[ "$(cat ddr.bin)" = old ] || fail "ddr.bin was replaced"
[ -z "$(ls | grep tmp)" ] || fail "a temporary file was left: $(ls)"
kill $writer 2>/dev/null
# name           program  what it reads: a FIFO that no one writes
for row in "ctrl_c_yield $YIELD" "ctrl_c_pack $PACK"; do
    set -- $row
    case_name=$1
    rm -f idle.fifo && mkfifo idle.fifo
    "$2" idle.fifo >out 2>&1 &
    pid=$!
    sleep 0.5
    kill -INT $pid
    wait $pid
    expect_status 130 $?
    expect_in out "Interrupted"
done

finish
