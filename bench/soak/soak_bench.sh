#!/usr/bin/env bash
# A station all day, in short: `wendrel --watch -w SPI 100 --report` over 2,000 plug-ins on
# eight ports of a virtual hub (every port plugged in each second, pulled out 700 ms later, all
# at once, so that between 720 and 980 ms of each round no board is on the bus). In such a quiet
# moment after plug-in 504, once the workers and the allocator have settled, and after the last
# plug-in it reads the program's open file descriptors and resident memory: a leak of either
# grows with the plug-ins, over the last 1,496 of them. Closes with "soak: ratio R (goal <= 1.00)
# ok|missed", R the growth of the resident memory as a share of 1 %; any growth of the
# descriptors, or a plug-in not served, misses the goal whatever R.
#
# Usage: soak_bench.sh QV20_SIM WENDREL
set -uo pipefail
sim=$1
wendrel=$2
PORTS=8
ROUNDS=250
CYCLE_MS=1000
START_MS=300
EARLY_ROUND=62  # its quiet moment follows plug-in 8 * 63 = 504
LATE_ROUND=$((ROUNDS - 1))

work=$(mktemp -d /tmp/qv20-bench-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT

boards=""
for j in $(seq 1 $PORTS); do
    plug=""
    for i in $(seq 0 $((ROUNDS - 1))); do
        in=$((START_MS + i * CYCLE_MS))
        plug+="${plug:+,}{\"at_ms\": $in},{\"at_ms\": $((in + 700)), \"out\": true}"
    done
    boards+="${boards:+,}{\"mode\": \"firmware\", \"port\": \"1-$j\", \"plug\": [$plug]}"
done
printf '{"boards": [%s]}\n' "$boards" >"$work/soak.json"

# Runs inside the virtual board host: starts --watch, samples it at the two quiet moments, then
# ends it with Ctrl+C. The samples go to samples.txt: "LINES FDS RSS_KIB" per moment.
cat >"$work/drive.sh" <<'DRIVE'
start=$(date +%s%N)
"$WENDREL" --watch -w SPI 100 --report r.jsonl >watch.out 2>&1 &
pid=$!
sample_at() {  # sample_at MS: waits until MS after the start, then samples
    local now
    while now=$((($(date +%s%N) - start) / 1000000)); [ "$now" -lt "$1" ]; do sleep 0.01; done
    echo "$(wc -l <r.jsonl) $(ls /proc/$pid/fd | wc -l) $(awk '/^VmRSS/ {print $2}' /proc/$pid/status)" >>samples.txt
}
sample_at $((START_MS + EARLY_ROUND * CYCLE_MS + 850))
sample_at $((START_MS + LATE_ROUND * CYCLE_MS + 850))
kill -INT $pid
wait $pid
echo "status $?" >>watch.out
DRIVE

(cd "$work" && WENDREL=$wendrel START_MS=$START_MS CYCLE_MS=$CYCLE_MS EARLY_ROUND=$EARLY_ROUND \
    LATE_ROUND=$LATE_ROUND "$sim" --watchdog 600 --script soak.json -- bash drive.sh \
    >sim.out 2>&1)
rc=$?
if [ $rc -ne 0 ] || [ ! -s "$work/samples.txt" ] || [ "$(wc -l <"$work/samples.txt")" -ne 2 ]; then
    echo "soak: the watch did not run through (status $rc)"
    cat "$work/sim.out" "$work/watch.out" 2>/dev/null | tail -n 20
    exit 1
fi
read -r early_lines early_fds early_rss < <(sed -n 1p "$work/samples.txt")
read -r late_lines late_fds late_rss < <(sed -n 2p "$work/samples.txt")
echo "plug-in $early_lines: $early_fds open file descriptors, resident $early_rss KiB"
echo "plug-in $late_lines: $late_fds open file descriptors, resident $late_rss KiB"
served=$(wc -l <"$work/r.jsonl")
echo "served $served of $((PORTS * ROUNDS)) plug-ins; $(tail -n 2 "$work/watch.out" | head -n 1)"
# A plug-in that was never served is a miss whatever the growth.
awk -v ef="$early_fds" -v lf="$late_fds" -v er="$early_rss" -v lr="$late_rss" \
    -v el="$early_lines" -v ll="$late_lines" -v served="$served" \
    -v plugged=$((PORTS * ROUNDS)) 'BEGIN {
    rss = (lr - er) / er
    if (rss < 0) rss = 0
    printf "growth over plug-ins %d to %d: file descriptors %+d (goal: none), resident memory %.2f %% (%+d KiB; goal: within 1 %%)\n", el, ll, lf - ef, rss * 100, lr - er
    r = rss / 0.01
    printf "soak: ratio %.3f (goal <= 1.00) %s\n", r, r <= 1 && lf <= ef && served == plugged ? "ok" : "missed"
}'
