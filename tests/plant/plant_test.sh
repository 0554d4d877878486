#!/usr/bin/env bash
# A plant of three stations from end to end. Each station runs wendrel --all --report on its own
# virtual boards; its rsyslogd, set up from the station snippet, carries the report's lines to
# one central rsyslogd set up from the central snippet. The central log must hold every station
# line once and whole, and wendrel-yield over it must print what it prints over the stations'
# files. Then, with the stations going on appending: the central rsyslogd killed (SIGKILL) for a
# while and started again, a station's rsyslogd restarted, a station's report rotated with the
# logrotate example. No line may be lost, or repeated.
#
# Usage: plant_test.sh QV20_SIM WENDREL WENDREL_YIELD EXAMPLES_DIR
set -uo pipefail
sim=$1
wendrel=$2
yield=$3
PLANT_EXAMPLES=$4
# shellcheck source=tests/plant/plant.sh
source "$(dirname "$(readlink -f "$0")")/plant.sh"
plant_test_start plant rsyslogd logrotate certtool unshare
finish() {
    local dir
    for dir in "$work"/central "$work"/station*/rsyslog; do
        plant_stop "$dir" KILL
    done
    plant_test_end
}
trap finish EXIT

central=$work/central
central_log() { cat "$central"/out/plant-*.jsonl 2>/dev/null; }
station_report() { echo "$work/station$1/station.jsonl"; }
# Every line the stations wrote, in their current and rotated reports.
station_lines() { cat "$work"/station*/station.jsonl* 2>/dev/null; }

# Station K's boards: K+1 of them at 1-K.1, 1-K.2, ..., each with a map of its own, and
# PROGRESS words a run (far more than the default three make a --trace line longer than 8 kB).
board_script() {
    local k=$1 progress=${2:-3} interval=${3:-1} words="" boards="" i j n cells
    for ((i = 0; i < progress; i++)); do
        words+="${words:+,}$((i * 100 / (progress > 1 ? progress - 1 : 1)))"
    done
    for ((j = 1; j <= k + 1; j++)); do
        cells=""
        for ((n = 0; n < k + j; n++)); do
            cells+="${cells:+,}\"$(((k * 37 + j * 11 + n * 5) % 96))\": 0"
        done
        boards+="${boards:+,}{\"mode\": \"firmware\", \"port\": \"1-$k.$j\", \"progress\": [$words],"
        boards+=" \"progress_interval_ms\": $interval, \"map\": {\"fill\": 1, \"cells\": {$cells}}}"
    done
    echo "{\"boards\": [$boards]}"
}

# run_station K WORDS...: wendrel WORDS --report on station K's boards; the run must pass.
run_station() {
    local k=$1
    shift
    local dir=$work/station$k
    if ! (cd "$dir" && "$sim" --script "$dir/boards.json" -- \
            "$wendrel" --all --label "station $k" "$@" --report "$(station_report "$k")" >>"$dir/runs.out" 2>&1); then
        fail "station $k: wendrel $* failed:"
        tail -n 20 "$dir/runs.out"
        return 1
    fi
}
station_round() {  # one SDH and one SPI run on every station
    local k
    for k in 1 2 3; do
        run_station "$k" -w SDH 200 0x1 0x2
        run_station "$k" -w SPI 100
    done
}

# The central log holds at least every station line, within 60 s.
wait_for_central() {
    local want
    want=$(station_lines | wc -l)
    if ! plant_wait 60 plant_central_has "$central" "$want"; then
        fail "$1: $(central_log | wc -l) of $want lines in the central log after 60 s"
        return 1
    fi
    # Anything more would still be on its way: give it a moment to show.
    sleep 1
}
# exactly_once WHAT: the central log is the stations' lines, each as often as written.
exactly_once() {
    local missing repeated
    missing=$(comm -23 <(station_lines | sort) <(central_log | sort) | wc -l)
    repeated=$(comm -13 <(station_lines | sort) <(central_log | sort) | wc -l)
    [ "$missing" -eq 0 ] || fail "$1: $missing station lines not in the central log"
    [ "$repeated" -eq 0 ] || fail "$1: $repeated lines too many in the central log"
    echo "$1: $(station_lines | wc -l) station lines, $(central_log | wc -l) in the central log"
}

mkdir -p "$central"
plant_central "$central" || exit 1
port=$PLANT_PORT
for k in 1 2 3; do
    mkdir -p "$work/station$k/rsyslog"
    board_script "$k" >"$work/station$k/boards.json"
    plant_station "$work/station$k/rsyslog" "$(station_report "$k")" "$port" "station-$k" || exit 1
done

# Three stations, their lines carried whole: a line with a trace is longer than rsyslog's
# default message size.
station_round
board_script 1 150 >"$work/station1/boards.json"
run_station 1 -w SDH 200 0x1 0x2 --trace
board_script 1 >"$work/station1/boards.json"
longest=$(station_lines | awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }')
[ "$longest" -gt 8192 ] || fail "no station line longer than 8 kB (the longest has $longest bytes)"
wait_for_central "three stations" && exactly_once "three stations (longest line $longest bytes)"

# The central rsyslogd killed while every station appends, then started again on its port.
plant_stop "$central" KILL
station_round
sleep 2
plant_central "$central" "$port" || exit 1
wait_for_central "central killed"
missing=$(comm -23 <(station_lines | sort) <(central_log | sort) | wc -l)
[ "$missing" -eq 0 ] || fail "central killed: $missing station lines lost"
exactly_once "central killed and started again"

# Station 1's rsyslogd stopped, a run while it is away, then started again: it sends what was
# appended meanwhile, and nothing it had sent before.
plant_stop "$work/station1/rsyslog"
run_station 1 -w SPI 100
plant_daemon "$work/station1/rsyslog"
run_station 1 -w SDH 200 0x1 0x2
wait_for_central "station 1 restarted" && exactly_once "station 1's rsyslogd restarted"

# Station 2's report rotated with the logrotate example between two runs: it is renamed at once
# and a new, empty one created; the next run appends there. (A rotation while a run has the
# report open, and under --watch, is counted by loss_test.sh with the central's copies.)
report2=$(station_report 2)
sed -e "s|/var/lib/wendrel/station.jsonl|$report2|" \
    -e 's|if systemctl -q is-active wendrel-station.service 2>/dev/null; then|if false; then|' \
    "$PLANT_EXAMPLES/logrotate-station" >"$work/logrotate.conf"
run_station 2 -w SDH 200 0x1 0x2
if ! logrotate --state "$work/logrotate.state" --force "$work/logrotate.conf" \
        >"$work/logrotate.out" 2>&1; then
    fail "logrotate failed:"
    cat "$work/logrotate.out"
fi
rotated=$(find "$work/station2" -maxdepth 1 -name 'station.jsonl-*' | head -n 1)
[ -s "$rotated" ] || fail "logrotate left no rotated report beside $report2"
[ -f "$report2" ] && [ ! -s "$report2" ] || fail "logrotate created no new, empty $report2"
run_station 2 -w SPI 100
station_round
wait_for_central "rotation" && exactly_once "station 2's report rotated"

# The plant's yield is the stations' yield.
stations_yield=$("$yield" "$work"/station*/station.jsonl* 2>&1; echo "status $?")
central_yield=$("$yield" "$central"/out/plant-*.jsonl 2>&1; echo "status $?")
[ "$central_yield" = "$stations_yield" ] ||
    fail "wendrel-yield over the central log differs:"$'\n'"$central_yield"$'\n'"over the stations:"$'\n'"$stations_yield"
grep -q '^SDH 200 0x1 0x2 (4-bit bus): 9 boards' <<<"$central_yield" ||
    fail "wendrel-yield over the central log did not count the 9 boards: $central_yield"
echo "wendrel-yield over the central log, as over the stations' files:"
head -n 1 <<<"$central_yield"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "plant: every line once and whole in the central log"
