#!/usr/bin/env bash
# Nothing lost between the stations and the central machine, counted line by line in each of the
# cases that break rsyslog's live stream: a station's rsyslogd restarted while the central one is
# down, the central rsyslogd stopped (SIGTERM) or killed (SIGKILL) and started again in the
# middle of a burst of 100,000 lines, a rotation under wendrel --watch (logrotate's SIGHUP) and
# one while a run has the report open, a report truncated, a station's disk full, and a long
# outage replayed.
#
# Each case has a station of its own (its rsyslogd set up from the station snippet, and an sshd on
# loopback that lets the central pull its files with rrsync, read-only), all sending to one
# central rsyslogd. After the cases the central's copy of each station's files is brought up to
# date with the rsync command of wendrel-plant-pull@.service. Each case prints what the stream
# alone lost or repeated, and what is lost with the copy beside it, which must be nothing; and
# wendrel-yield over the station's lines in the central's day files and its copy must print what
# it prints over what the station wrote (a line found twice counted once).
#
# Usage: loss_test.sh QV20_SIM WENDREL WENDREL_YIELD EXAMPLES_DIR
set -uo pipefail
sim=$1
wendrel=$2
yield=$3
PLANT_EXAMPLES=$4
# shellcheck source=tests/plant/plant.sh
source "$(dirname "$(readlink -f "$0")")/plant.sh"
plant_test_start loss rsyslogd logrotate rsync rrsync sshd ssh ssh-keygen unshare
central=$work/central
sshd_pids=()
finish() {
    local dir
    [ -n "${watch_pid:-}" ] && kill -KILL "$watch_pid" 2>/dev/null
    for dir in "$central" "$work"/station-*/rsyslog; do
        plant_stop "$dir" KILL
    done
    [ ${#sshd_pids[@]} -eq 0 ] || kill "${sshd_pids[@]}" 2>/dev/null
    mountpoint -q "$work/station-full" && umount "$work/station-full"
    plant_test_end
}
trap finish EXIT

# The lines of a real SPI run on four virtual boards; each station's lines are these with the
# board renamed to one of its own and the label "loss NAME".
# boards EXTRA PORT...: a virtual board in firmware mode at each PORT, with the JSON members EXTRA.
boards() {
    local extra=$1 port list=""
    shift
    for port in "$@"; do
        list+="${list:+, }{\"mode\": \"firmware\", \"port\": \"$port\"${extra:+, $extra}}"
    done
    echo "{\"boards\": [$list]}"
}
boards "" 1-1 1-2 1-3 1-4 >"$work/boards.json"
if ! (cd "$work" && "$sim" --script boards.json -- "$wendrel" --all -w SPI 100 \
        --report sample.jsonl >run.out 2>&1) || [ "$(plant_lines "$work/sample.jsonl")" -ne 4 ]; then
    cat "$work/run.out"
    fail "the SPI run on four virtual boards gave no four lines"
    exit 1
fi
# append NAME FIRST COUNT: lines FIRST... of station NAME appended to its report, and to the
# record of what was written (written.jsonl, beside it).
append() {
    local dir=$work/station-$1
    awk -v name="$1" -v first="$2" -v count="$3" '
        { sample[NR] = $0 }
        END {
            for (i = first; i < first + count; i++) {
                line = sample[i % NR + 1]
                sub(/"board":"[^"]*"/, "\"board\":\"" name "-" i "\"", line)
                sub(/"label":null/, "\"label\":\"loss " name "\"", line)
                print line
            }
        }' "$work/sample.jsonl" | tee -a "$dir/written.jsonl" >>"$dir/station.jsonl"
}

# An sshd for each station on a loopback port of its own, run in a mount namespace of its own
# that gives it the folder /run/sshd it needs (the machine's /run is left as it is). The key
# it takes may only run rrsync, read-only, in the station's folder: what the station's
# authorized_keys holds for the central machine's pull.
ssh_keys() {
    mkdir -p "$work/ssh"
    ssh-keygen -q -t ed25519 -N '' -C plant-pull -f "$work/ssh/pull_key" &&
        ssh-keygen -q -t ed25519 -N '' -C station -f "$work/ssh/host_key"
}
station_sshd() {
    local name=$1 dir=$work/station-$1 port
    mkdir -p "$dir/sshd"
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        port=$((20000 + RANDOM % 40000))
        plant_listening "$port" || break
    done
    echo "restrict,command=\"rrsync -ro $dir/\" $(cat "$work/ssh/pull_key.pub")" >"$dir/sshd/authorized_keys"
    cat >"$dir/sshd/sshd_config" <<EOF
ListenAddress 127.0.0.1:$port
HostKey $work/ssh/host_key
AuthorizedKeysFile $dir/sshd/authorized_keys
PidFile $dir/sshd/sshd.pid
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
EOF
    echo "[127.0.0.1]:$port $(cat "$work/ssh/host_key.pub")" >>"$work/ssh/known_hosts"
    unshare -m --propagation private sh -c 'mount -t tmpfs -o mode=0755 tmpfs /run &&
        mkdir -m 0755 /run/sshd && exec "$1" -D -e -f "$2"' sh "$(command -v sshd)" "$dir/sshd/sshd_config" \
        >"$dir/sshd/sshd.out" 2>&1 &
    sshd_pids+=($!)
    disown $!
    echo "$port" >"$dir/sshd/port"
    if ! plant_wait 30 plant_listening "$port"; then
        cat "$dir/sshd/sshd.out"
        fail "station $name's sshd did not listen on port $port within 30 s"
        return 1
    fi
}

# pull NAME: the central's copy of station NAME's files brought up to date by the command of
# wendrel-plant-pull@.service, with the station's host, key and folders put in.
pull() {
    local name=$1 command
    command=$(sed -n 's/^ExecStart=//p' "$PLANT_EXAMPLES/wendrel-plant-pull@.service")
    command=${command//wendrel-pull@%i:/root@127.0.0.1:}
    command=${command//\/var\/log\/wendrel\/stations\/%i\//$central/stations/$name/}
    local ssh
    ssh="-i $work/ssh/pull_key -p $(cat "$work/station-$name/sshd/port")"
    ssh+=" -o UserKnownHostsFile=$work/ssh/known_hosts"
    command=${command//-i \/etc\/wendrel\/plant-pull.key/$ssh}
    case $command in
        *%i* | *wendrel-pull@* | */etc/wendrel/*) fail "pull: cannot adapt the unit's command: $command"; return 1 ;;
    esac
    set -f
    eval "$command" >>"$work/pull.out" 2>&1 || fail "pull of station $name failed: $(tail -n 5 "$work/pull.out")"
    set +f
}

station() {  # station NAME: its folder, empty report, rsyslogd and sshd
    local dir=$work/station-$1
    mkdir -p "$dir/rsyslog"
    : >"$dir/station.jsonl"
    : >"$dir/written.jsonl"
    plant_station "$dir/rsyslog" "$dir/station.jsonl" "$port" && station_sshd "$1"
}

# at_least COUNT FILE...: the files hold COUNT lines or more.
at_least() { [ "$(plant_lines "${@:2}")" -ge "$1" ]; }
# The central's lines of station NAME (its label), as they are now.
stream_of() { cat "$central"/out/plant-*.jsonl 2>/dev/null | grep -F "\"label\":\"loss $1\""; }
stream_count() { stream_of "$1" | wc -l; }
# settle NAME COUNT: waits until the central holds COUNT lines of station NAME, or until their
# number has not grown for 8 s (rsyslog tries again every 5 s), at most 120 s.
settle() {
    local name=$1 want=$2 last=-1 now still=0 deadline=$((SECONDS + 120))
    while [ "$SECONDS" -lt "$deadline" ]; do
        now=$(stream_count "$name")
        [ "$now" -ge "$want" ] && return 0
        if [ "$now" -eq "$last" ]; then
            still=$((still + 1))
            [ "$still" -ge 16 ] && return 0
        else
            still=0
        fi
        last=$now
        sleep 0.5
    done
}

# What station NAME wrote: its record of the appended lines, or for a station of wendrel runs the
# lines in its files at the end.
expected_of() {
    case $1 in
        watch | run) echo "$work/$1.expected" ;;
        *) echo "$work/station-$1/written.jsonl" ;;
    esac
}
# yields NAME: wendrel-yield over the central's lines of station NAME (its lines in the day files,
# and the copy of its files) and over what it wrote, in count-NAME/.
yields() {
    local name=$1 d=$work/count-$1
    mkdir -p "$d"
    stream_of "$name" >"$d/stream.jsonl"
    "$yield" "$d/stream.jsonl" "$central/stations/$name"/station.jsonl* >"$d/central.yield" 2>&1
    echo "status $?" >>"$d/central.yield"
    "$yield" "$(expected_of "$name")" >"$d/station.yield" 2>&1
    echo "status $?" >>"$d/station.yield"
}

# count CASE NAME: what station NAME wrote against the central's stream and its copy of the
# station's files. Prints the counts; any line lost with the copy, any line in the stream that the
# station never wrote, and a yield over the central's lines other than over the station's, is a
# failure.
count() {
    local what=$1 name=$2 d=$work/count-$2
    sort -u "$(expected_of "$name")" >"$d/expected"
    sort "$d/stream.jsonl" >"$d/stream"
    sort -u "$d/stream" >"$d/stream.once"
    cat "$central/stations/$name"/station.jsonl* 2>/dev/null | sort -u >"$d/copy"
    sort -u "$d/stream.once" "$d/copy" >"$d/both"
    local written stream_lost repeated foreign lost
    written=$(wc -l <"$d/expected")
    stream_lost=$(comm -23 "$d/expected" "$d/stream.once" | wc -l)
    repeated=$(($(wc -l <"$d/stream") - $(wc -l <"$d/stream.once")))
    foreign=$(comm -13 "$d/expected" "$d/stream.once" | wc -l)
    lost=$(comm -23 "$d/expected" "$d/both" | wc -l)
    echo "$what: $written lines written; the stream alone: lost $stream_lost, duplicates $repeated," \
        "cut or foreign $foreign; with the central's copy: lost $lost"
    [ "$written" -gt 0 ] || fail "$what: no line written"
    [ "$lost" -eq 0 ] || fail "$what: $lost lines lost with the central's copy beside the stream"
    [ "$foreign" -eq 0 ] || fail "$what: $foreign lines in the stream that the station never wrote"
    [ "$(tail -n 1 "$d/station.yield")" = "status 0" ] ||
        fail "$what: wendrel-yield over the station's lines failed: $(head -n 3 "$d/station.yield")"
    if cmp -s "$d/central.yield" "$d/station.yield"; then
        echo "  wendrel-yield over the stream and the copy, each line once: $(head -n 1 "$d/central.yield")"
    else
        fail "$what: wendrel-yield over the stream and the copy differs from over the station's lines:"
        diff "$d/station.yield" "$d/central.yield" | head -n 10
    fi
}

ssh_keys || { fail "ssh-keygen failed"; exit 1; }
mkdir -p "$central"
plant_central "$central" || exit 1
port=$PLANT_PORT
for name in restart clean kill watch run truncate full outage; do
    [ "$name" = full ] && mkdir -p "$work/station-full" && mount -t tmpfs -o size=4m tmpfs "$work/station-full"
    station "$name" || exit 1
done
sleep 1

# The central rsyslogd stopped (SIGTERM), then killed (SIGKILL), during a burst of 100,000
# lines that a station appends in fifty parts of 2,000, a twentieth of a second apart (a stream
# that does not pause); started again at once on its port while the burst goes on.
for signal in TERM KILL; do
    name=$([ "$signal" = TERM ] && echo clean || echo kill)
    for ((part = 0; part < 50; part++)); do
        append "$name" $((part * 2000)) 2000
        sleep 0.05
    done &
    burst=$!
    plant_wait 60 at_least 30000 "$work/station-$name/written.jsonl" ||
        fail "$name: the burst did not begin"
    plant_stop "$central" "$signal"
    echo "$name: the central rsyslogd ended by SIG$signal with $(stream_count "$name") lines" \
        "arrived, $(plant_lines "$work/station-$name/written.jsonl") of 100,000 written"
    plant_central "$central" "$port" || exit 1
    [ "$(plant_lines "$work/station-$name/written.jsonl")" -lt 100000 ] ||
        fail "$name: the burst had ended before the central rsyslogd was back"
    wait "$burst"
    settle "$name" 100000
done

# Rotation under wendrel --watch: boards plugged in again and again on three ports, the report
# rotated by the logrotate example in the middle, its postrotate's signal sent to this wendrel.
watch_dir=$work/station-watch
plug="[{\"at_ms\": 300}"
for ((i = 1; i < 6; i++)); do
    plug+=", {\"at_ms\": $((i * 1000)), \"out\": true}, {\"at_ms\": $((i * 1000 + 300))}"
done
plug+="]"
boards "\"plug\": $plug" 1-1 1-2 1-3 >"$watch_dir/boards.json"
(cd "$watch_dir" && exec "$sim" --script boards.json -- "$wendrel" --watch -w SPI 100 \
    --label "loss watch" --report "$watch_dir/station.jsonl" >watch.out 2>&1) &
sim_pid=$!
watch_child() { watch_pid=$(ps -o pid= --ppid "$sim_pid" | tr -d ' ' | head -n 1); [ -n "$watch_pid" ]; }
plant_wait 30 watch_child
[ "$(cat "/proc/$watch_pid/comm" 2>/dev/null)" = wendrel ] || fail "watch: no wendrel under qv20-sim"
plant_wait 30 at_least 6 "$watch_dir/station.jsonl" || fail "watch: no six lines in 30 s"
sed -e "s|/var/lib/wendrel/station.jsonl|$watch_dir/station.jsonl|" \
    -e 's|if systemctl -q is-active wendrel-station.service 2>/dev/null; then|if true; then|' \
    -e "s|systemctl kill -s HUP wendrel-station.service|kill -HUP $watch_pid|" \
    "$PLANT_EXAMPLES/logrotate-station" >"$work/logrotate-watch.conf"
grep -q "kill -HUP $watch_pid" "$work/logrotate-watch.conf" ||
    fail "watch: the example's postrotate is not the one this test adapts"
started=$SECONDS
logrotate --state "$work/logrotate-watch.state" --force "$work/logrotate-watch.conf" >"$work/logrotate.out" 2>&1 ||
    fail "watch: logrotate failed: $(cat "$work/logrotate.out")"
[ $((SECONDS - started)) -le 5 ] || fail "watch: logrotate took $((SECONDS - started)) s"
plant_wait 30 at_least 6 "$watch_dir/station.jsonl" || fail "watch: no six lines after the rotation"
plant_wait 90 grep -q "^served 18:" "$watch_dir/watch.out" || fail "watch: not every plug-in served in 90 s"
kill -TERM "$watch_pid"
wait "$sim_pid"
watch_pid=
rotated=$(find "$watch_dir" -maxdepth 1 -name 'station.jsonl-*' | head -n 1)
[ -s "$rotated" ] || fail "watch: logrotate left no rotated report"
echo "watch: $(plant_lines "$rotated") lines in the rotated report, $(plant_lines "$watch_dir/station.jsonl") in the new one"
cat "$watch_dir"/station.jsonl* >"$work/watch.expected"

# Rotation while a run started by hand has the report open (slow progress, some three seconds):
# logrotate does not wait, the run goes on appending to the renamed file.
run_dir=$work/station-run
boards '"progress": [0, 25, 50, 75, 100], "progress_interval_ms": 700' 1-1 1-2 >"$run_dir/boards.json"
(cd "$run_dir" && "$sim" --script boards.json -- "$wendrel" --all -w SPI 100 --label "loss run" \
    --report "$run_dir/station.jsonl" >run.out 2>&1) || fail "run: the first run failed"
(cd "$run_dir" && exec "$sim" --script boards.json -- "$wendrel" --all -w SDH 200 0x1 0x2 \
    --label "loss run" --report "$run_dir/station.jsonl" >>run.out 2>&1) &
slow_pid=$!
sleep 1
# (No service here: the postrotate's signal is left out, also where this machine runs one.)
sed -e "s|/var/lib/wendrel/station.jsonl|$run_dir/station.jsonl|" \
    -e 's|if systemctl -q is-active wendrel-station.service 2>/dev/null; then|if false; then|' \
    "$PLANT_EXAMPLES/logrotate-station" >"$work/logrotate-run.conf"
started=$SECONDS
logrotate --state "$work/logrotate-run.state" --force "$work/logrotate-run.conf" >"$work/logrotate.out" 2>&1 ||
    fail "run: logrotate failed: $(cat "$work/logrotate.out")"
[ $((SECONDS - started)) -le 5 ] || fail "run: logrotate took $((SECONDS - started)) s"
wait "$slow_pid" || fail "run: the slow run failed"
(cd "$run_dir" && "$sim" --script boards.json -- "$wendrel" --all -w SPI 100 --label "loss run" \
    --report "$run_dir/station.jsonl" >>run.out 2>&1) || fail "run: the last run failed"
cat "$run_dir"/station.jsonl* >"$work/run.expected"
[ "$(plant_lines "$work/run.expected")" -eq 6 ] || fail "run: not six lines in the reports"

# A report truncated after its lines arrived, then appended to.
append truncate 0 1000
settle truncate 1000
: >"$work/station-truncate/station.jsonl"
append truncate 1000 500

# A long outage: the central rsyslogd away while the stations go on. One station appends 40,000
# lines (far beyond the 10,000 that its queue keeps in memory), one has its rsyslogd restarted
# twice, one runs out of disk (its queue's and its read position's) and has its rsyslogd
# restarted then.
plant_stop "$central"
append outage 0 20000
append restart 0 8
sleep 2
plant_stop "$work/station-restart/rsyslog"
plant_daemon "$work/station-restart/rsyslog"
append restart 8 30000
append full 0 3000
sleep 2
plant_stop "$work/station-restart/rsyslog"
plant_daemon "$work/station-restart/rsyslog"
dd if=/dev/zero of="$work/station-full/filler" bs=64k 2>/dev/null
[ "$(df --output=avail "$work/station-full" | tail -n 1)" -eq 0 ] || fail "full: the disk is not full"
plant_stop "$work/station-full/rsyslog"
plant_daemon "$work/station-full/rsyslog"
append outage 20000 20000
sleep 2
plant_central "$central" "$port" || exit 1
settle outage 40000
settle restart 30008
settle full 3000
settle truncate 1500
settle watch "$(plant_lines "$work/watch.expected")"
settle run 6
rm -f "$work/station-full/filler"

for name in restart clean kill watch run truncate full outage; do
    pull "$name"
done
# The yields of the cases at once (a sanitizer build takes some 20 s for 100,000 lines).
yield_pids=()
for name in restart clean kill watch run truncate full outage; do
    yields "$name" &
    yield_pids+=($!)
done
for pid in "${yield_pids[@]}"; do
    wait "$pid"
done
count "station's rsyslogd restarted twice while the central is down" restart
count "central stopped (SIGTERM) during 100,000 lines" clean
count "central killed (SIGKILL) during 100,000 lines" kill
count "rotation under --watch (SIGHUP)" watch
count "rotation while a run has the report open" run
count "report truncated" truncate
count "station's disk full, its rsyslogd restarted then" full
count "40,000 lines replayed after an outage" outage

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "plant: every line that a station wrote is at the central machine, counted once"
