#!/usr/bin/env bash
# Three stations of 10,000 SDH lines each carried through rsyslog to the central log (the
# example snippets, loopback TCP with TLS, each record parsed by the central to check its host),
# against copying the same three files: the time from the moment the lines are appended to the
# stations' reports until the last one lands in the central log, the best of three plants
# started afresh, and every line there once and whole.
#
# The lines are those of a real SDH run of wendrel --all on eight virtual boards, each given its
# own time and station. Closes with "plant: ratio R (goal <= G) ok|missed".
#
# Usage: plant_bench.sh QV20_SIM WENDREL EXAMPLES_DIR PLANT_SH
set -uo pipefail
sim=$1
wendrel=$2
PLANT_EXAMPLES=$3
# shellcheck source=tests/plant/plant.sh
source "$4"
export PATH=$PATH:/usr/sbin:/sbin LC_ALL=C
STATIONS=3
LINES=10000
ROUNDS=${PLANT_ROUNDS:-3}
# Plain TCP took 7 to 9 times as long as the copy, TLS 18 times; the central's check of each
# record's host (rsyslog's parse_json of the whole record) takes most of the rest: 120 to 150
# times, about 15,000 lines a second, thousands of times what a plant's stations write. The goal
# is there to catch a central that falls further behind (a queue that waits, a write per line).
GOAL=300
# The landing of the last line is seen within this many seconds.
PLANT_POLL=0.02

work=$(mktemp -d /tmp/qv20-bench-plant-XXXXXX)
cleanup() {
    local dir
    for dir in "$work"/plant*/central "$work"/plant*/station*; do
        plant_stop "$dir" KILL
    done
    rm -rf "$work"
}
trap cleanup EXIT
now() { date +%s.%N; }

# One SDH run on eight boards, its lines the pattern of every station's.
boards=""
for j in 1 2 3 4 5 6 7 8; do
    boards+="${boards:+,}{\"mode\": \"firmware\", \"port\": \"1-$j\", \"map\": {\"fill\": 1, \"cells\": {\"$((j * 9))\": 0}}}"
done
echo "{\"boards\": [$boards]}" >"$work/boards.json"
if ! (cd "$work" && "$sim" --script boards.json -- "$wendrel" --all -w SDH 200 0x1 0x2 \
        --report sample.jsonl >run.out 2>&1) || [ "$(plant_lines "$work/sample.jsonl")" -ne 8 ]; then
    cat "$work/run.out"
    echo "the SDH run on eight virtual boards gave no eight lines"
    exit 1
fi
for ((k = 1; k <= STATIONS; k++)); do
    awk -v station="$k" -v lines="$LINES" '
        { sample[NR] = $0 }
        END {
            for (i = 0; i < lines; i++) {
                line = sample[i % NR + 1]
                t = sprintf("\"time\":\"2026-03-%02dT%02d:%02d:%02dZ\"", 1 + int(i / 86400),
                            int(i / 3600) % 24, int(i / 60) % 60, i % 60)
                sub(/"time":"[^"]*"/, t, line)
                sub(/"board":"1-/, "\"board\":\"" station "-", line)
                print line
            }
        }' "$work/sample.jsonl" >"$work/lines$k.jsonl"
done
total=$((STATIONS * LINES))
bytes=$(cat "$work"/lines*.jsonl | wc -c)

# The baseline: the three files copied, the best of ROUNDS.
copy_best=
for ((round = 1; round <= ROUNDS; round++)); do
    mkdir -p "$work/copy$round"
    start=$(now)
    cp "$work"/lines*.jsonl "$work/copy$round/"
    elapsed=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
    copy_best=$(awk -v a="${copy_best:-$elapsed}" -v b="$elapsed" 'BEGIN { print (b < a ? b : a) }')
    rm -rf "$work/copy$round"
done

# The plant: a central rsyslogd and one per station, started and left to settle before the
# lines are appended to the stations' reports at once.
rsyslog_best=
failed=0
for ((round = 1; round <= ROUNDS; round++)); do
    plant=$work/plant$round
    mkdir -p "$plant/central"
    plant_central "$plant/central" || exit 1
    for ((k = 1; k <= STATIONS; k++)); do
        mkdir -p "$plant/station$k"
        : >"$plant/station$k/station.jsonl"
        plant_station "$plant/station$k" "$plant/station$k/station.jsonl" "$PLANT_PORT" || exit 1
    done
    for ((k = 1; k <= STATIONS; k++)); do
        plant_wait 60 test -s "$plant/station$k/rsyslogd.pid" ||
            { echo "station $k's rsyslogd did not start within 60 s"; exit 1; }
    done
    start=$(now)
    for ((k = 1; k <= STATIONS; k++)); do
        cat "$work/lines$k.jsonl" >>"$plant/station$k/station.jsonl" &
    done
    wait
    if ! plant_wait 300 plant_central_has "$plant/central" "$total"; then
        echo "round $round: $(plant_central_lines "$plant/central") of $total lines in the" \
            "central log after 300 s; what the daemons said:"
        tail -n 20 "$plant"/*/rsyslogd.out
        exit 1
    fi
    elapsed=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
    # Every line once and whole: the central log sorted is the stations' lines sorted.
    if ! cmp -s <(sort "$work"/lines*.jsonl) <(sort "$plant"/central/out/plant-*.jsonl); then
        echo "round $round: the central log is not the stations' lines, each once"
        failed=1
    fi
    echo "round $round: $total lines in the central log $elapsed s after they were appended"
    rsyslog_best=$(awk -v a="${rsyslog_best:-$elapsed}" -v b="$elapsed" 'BEGIN { print (b < a ? b : a) }')
    plant_stop "$plant/central"
    for ((k = 1; k <= STATIONS; k++)); do
        plant_stop "$plant/station$k"
    done
    rm -rf "$plant"
done
[ "$failed" -eq 0 ] || exit 1

echo "$STATIONS stations of $LINES SDH lines, $((bytes / 1024)) KiB in all, every line arrived once and whole"
echo "through rsyslog: $rsyslog_best s (best of $ROUNDS); copied: $copy_best s"
awk -v a="$rsyslog_best" -v b="$copy_best" -v goal="$GOAL" 'BEGIN {
    ratio = a / b
    printf "rsyslog / copy: %.3f\n", ratio
    printf "plant: ratio %.3f (goal <= %.2f) %s\n", ratio, goal, ratio <= goal ? "ok" : "missed"
}'
