#!/usr/bin/env bash
# Only the plant's stations are heard, and each only for itself. The central rsyslogd of the
# example listens with TLS alone and takes a station whose certificate the plant's CA signed for
# a permitted name. Refused, with each station's count printed (all 0): a station without a
# certificate, one with a certificate of another CA, one with the plant's certificate for a name
# not permitted, a plain TCP sender. Taken: a permitted station's records, whole, from an RFC
# 3164 sender and from an RFC 5424 one, each in the day file of its own UTC date whatever the
# central's time zone, root:adm 0640. A permitted station's forged record (another host in it)
# is not in the day files (forged 0) but in refused.log after its true sender's name; a message
# of another tag is dropped. wendrel-yield reads the day files with status 0. Every snippet,
# alone and all on one host, passes rsyslogd -N1 with no warning; the central's logrotate
# example compresses a day file once its day is over and removes it after 400 days; the
# station's keeps the report root:plugdev 0664 in a folder of root's.
#
# Usage: trust_test.sh QV20_SIM WENDREL WENDREL_YIELD EXAMPLES_DIR
set -uo pipefail
sim=$1
wendrel=$2
yield=$3
PLANT_EXAMPLES=$4
# shellcheck source=tests/plant/plant.sh
source "$(dirname "$(readlink -f "$0")")/plant.sh"
plant_test_start plant-trust rsyslogd logrotate certtool unshare logger
PLANT_CERTS=$work/certs
finish() {
    local dir
    for dir in "$work"/central "$work"/*/rsyslog; do
        plant_stop "$dir" KILL
    done
    plant_test_end
}
trap finish EXIT

central=$work/central
day_files() { cat "$central"/out/plant-*.jsonl 2>/dev/null; }
# count WHAT TEXT FILE...: the lines of FILE... that hold TEXT.
count() { cat -- "${@:2}" 2>/dev/null | grep -cF -- "$1"; }

# run_wendrel REPORT LABEL: one SDH run on two virtual boards, its lines appended to REPORT.
echo '{"boards": [{"mode": "firmware", "port": "1-1"}, {"mode": "firmware", "port": "1-2"}]}' \
    >"$work/boards.json"
run_wendrel() {
    if ! (cd "$work" && "$sim" --script boards.json -- "$wendrel" --all --label "$2" \
            -w SDH 200 0x1 0x2 --report "$1" >>"$work/runs.out" 2>&1); then
        fail "wendrel --label '$2' failed:"
        tail -n 20 "$work/runs.out"
    fi
}

# Every snippet passes rsyslogd -N1 with no warning (its debug output names each message it
# logs), and so do all three on one host, a station that is also the central machine.
no_warning() {  # no_warning CONFIG WHAT
    local messages
    messages=$(rsyslogd -d -N1 -f "$1" 2>&1 | grep 'Called LogMsg, msg:')
    [ -z "$messages" ] || fail "$2: rsyslogd -N1 warns:"$'\n'"$messages"
}

mkdir -p "$central"
TZ=America/New_York plant_central "$central" || exit 1
port=$PLANT_PORT
no_warning "$central/rsyslog.conf" "the central's snippet"

# station DIR-NAME CERTIFICATE [SED-EXPRESSION...]: a station's rsyslogd sending the report
# WORK/DIR-NAME/station.jsonl with that certificate.
station() {
    local dir=$work/$1 certificate=$2
    shift 2
    mkdir -p "$dir/rsyslog"
    : >>"$dir/station.jsonl"
    plant_station "$dir/rsyslog" "$dir/station.jsonl" "$port" "$certificate" "$@" || exit 1
}
station permitted station-1
no_warning "$work/permitted/rsyslog/rsyslog.conf" "the station's snippet"
station rfc5424 station-2 \
    's|protocol="tcp"|protocol="tcp" template="RSYSLOG_SyslogProtocol23Format"|'
station other-tag station-3 's|tag="wendrel:"|tag="other:"|'

# One host as station and central: the three snippets in one configuration.
{
    echo "global(workDirectory=\"$work/both\")"
    cat "$PLANT_EXAMPLES/rsyslog-size.conf" "$PLANT_EXAMPLES/rsyslog-station.conf" \
        "$PLANT_EXAMPLES/rsyslog-central.conf"
} | sed -e "s|/etc/wendrel-plant/|$PLANT_CERTS/|" -e "s|/var/lib/wendrel/|$work/permitted/|" \
    -e "s|/var/log/wendrel/|$work/both/|" -e 's/port="10514"/port="0"/' >"$work/both.conf"
mkdir -p "$work/both"
if rsyslogd -N1 -f "$work/both.conf" >"$work/both.out" 2>&1; then
    no_warning "$work/both.conf" "station and central on one host"
else
    fail "rsyslogd -N1 refuses station and central on one host:"$'\n'"$(cat "$work/both.out")"
fi

# The refused: no certificate; the plant's name signed by another CA; the plant's CA for a name
# not permitted; plain TCP without TLS.
plant_ca "$PLANT_CERTS" other-ca "another CA" || exit 1
plant_certificate other-station-1 station-1 tls_www_client other-ca || exit 1
station no-certificate station-1 '/StreamDriver.CertFile=/d' '/StreamDriver.KeyFile=/d'
station other-ca other-station-1
station not-permitted station-9
refused=(no-certificate other-ca not-permitted)

# Each station's own lines, labelled by its name; the permitted station's record forged to
# speak for station-2; records of two UTC days long past.
for name in permitted rfc5424 other-tag "${refused[@]}"; do
    run_wendrel "$work/$name/station.jsonl" "from $name"
done
line=$(head -n 1 "$work/permitted/station.jsonl")
host=$(hostname)
forged=${line/\"host\":\"$host\"/\"host\":\"station-2\"}
forged=${forged/\"label\":\"from permitted\"/\"label\":\"forged\"}
[ "$forged" != "$line" ] && grep -qF '"label":"forged"' <<<"$forged" ||
    fail "no forged record made from: $line"
old_day=$(sed 's/"time":"[^"]*"/"time":"2020-02-29T23:59:59Z"/' <<<"$line")
new_day=$(sed 's/"time":"[^"]*"/"time":"2020-03-01T00:00:00Z"/' <<<"$line")
printf '%s\n' "$forged" "$old_day" "$new_day" >>"$work/permitted/station.jsonl"
logger --tcp -n 127.0.0.1 -P "$port" -t wendrel "${line/from permitted/from plain TCP}" \
    2>"$work/logger.out" || true

# The permitted lines arrive; the refused stations' tries are seen by the central machine.
permitted_want=$(plant_lines "$work"/{permitted,rfc5424}/station.jsonl)
arrived() {  # every permitted line in the day files or refused.log
    [ $(($(day_files | wc -l) + $(plant_lines "$central/out/refused.log"))) -ge "$permitted_want" ]
}
plant_wait 60 arrived || fail "$(day_files | wc -l) lines in the day files after 60 s"
# What the central machine says when it refuses each of them.
refusals=("peer did not provide a certificate" "signer not found" "Names: DNSname: station-9;"
          "An unexpected TLS packet was received")
tried() {  # each refused sender has had a connection refused by the central machine
    local refusal
    for refusal in "${refusals[@]}"; do
        grep -qF -- "$refusal" "$central/rsyslogd.out" || return 1
    done
}
plant_wait 60 tried ||
    fail "the central machine did not refuse each of: ${refusals[*]}:"$'\n'"$(
        cat "$central/rsyslogd.out")"
# Anything more would still be on its way: give it a moment and a round of the stations' retries.
sleep 6

echo "refused connections, as the central machine logged them:"
grep 'not permitted\|unexpected TLS packet\|certificate' "$central/rsyslogd.out" | sort | uniq -c |
    sed 's/^/  /'
for name in "${refused[@]}" "plain TCP"; do
    n=$(count "\"label\":\"from $name\"" "$central"/out/*)
    echo "from $name: $n lines in the central's files"
    [ "$n" -eq 0 ] || fail "$n lines of the refused station '$name' were taken"
done

# Taken whole: the central's day files are the permitted stations' genuine lines, each once.
genuine=$(cat "$work"/{permitted,rfc5424}/station.jsonl | grep -vF '"label":"forged"')
missing=$(comm -23 <(sort <<<"$genuine") <(day_files | sort) | wc -l)
extra=$(comm -13 <(sort <<<"$genuine") <(day_files | sort) | wc -l)
echo "permitted: $(wc -l <<<"$genuine") genuine lines, $(day_files | wc -l) in the day files," \
    "$missing missing, $extra more"
[ "$missing" -eq 0 ] ||
    fail "$missing genuine lines of the permitted stations are not in the day files"
[ "$extra" -eq 0 ] || fail "$extra lines in the day files that no permitted station wrote"
rfc5424=$(count '"label":"from rfc5424"' "$central"/out/plant-*.jsonl)
echo "from the RFC 5424 sender: $rfc5424 lines, whole"
[ "$rfc5424" -gt 0 ] || fail "no line of the RFC 5424 sender in the day files"
other=$(count '"label":"from other-tag"' "$central"/out/*)
echo "of another tag: $other lines"
[ "$other" -eq 0 ] || fail "$other lines of another tag were kept"

# The forged record: not in the day files, in refused.log after the true sender's name.
forged_taken=$(count '"label":"forged"' "$central"/out/plant-*.jsonl)
echo "forged $forged_taken"
[ "$forged_taken" -eq 0 ] || fail "the forged record is in the day files"
refused_line=$(grep -F '"label":"forged"' "$central/out/refused.log" 2>/dev/null)
echo "refused.log: ${refused_line:0:60}..."
[ "$refused_line" = "$host $forged" ] ||
    fail "refused.log does not hold the forged record after its sender $host: $refused_line"

# Each record in the file of its own UTC day, with the central in New York's time zone.
for record in "2020-02-29:$old_day" "2020-03-01:$new_day"; do
    file=$central/out/plant-${record%%:*}.jsonl
    [ "$(cat "$file" 2>/dev/null)" = "${record#*:}" ] ||
        fail "$file does not hold its record alone: $(ls "$central"/out)"
done
if [ "$(id -u)" -eq 0 ]; then
    modes=$(stat -c '%U:%G %a' "$central"/out/plant-*.jsonl "$central/out/refused.log" | sort -u)
    echo "the central's files: $modes"
    [ "$modes" = "root:adm 640" ] || fail "the central's files are $modes, not root:adm 640"
fi

# The central's logrotate: a day file not written for a day is compressed, and stays root:adm
# 0640; today's is left; a compressed one older than 400 days is removed. rsyslog is told by
# SIGHUP. The yield over the files is the same.
yield_before=$("$yield" "$central"/out/plant-*.jsonl 2>&1)
plain_days=$(($(find "$central/out" -name 'plant-*.jsonl' | wc -l) - 1))
touch -d '3 days ago' "$central/out/plant-2020-02-29.jsonl"
echo '{}' | gzip >"$central/out/plant-2019-01-01.jsonl.1.gz"
chmod 0640 "$central/out/plant-2019-01-01.jsonl.1.gz"
touch -d '401 days ago' "$central/out/plant-2019-01-01.jsonl.1.gz"
sed -e "s|/var/log/wendrel|$central/out|g" \
    -e "s|/usr/lib/rsyslog/rsyslog-rotate|kill -HUP $(cat "$central/daemon.pid")|" \
    "$PLANT_EXAMPLES/logrotate-central" >"$work/logrotate-central.conf"
# Every file seen at least a day ago, as on a machine where logrotate runs daily.
{
    echo "logrotate state -- version 2"
    for file in "$central"/out/*.jsonl "$central/out/refused.log"; do
        echo "\"$file\" 2020-1-1-0:0:0"
    done
} >"$work/logrotate-central.state"
if ! logrotate --state "$work/logrotate-central.state" "$work/logrotate-central.conf" \
        >"$work/logrotate-central.out" 2>&1; then
    fail "logrotate with the central's example failed: $(cat "$work/logrotate-central.out")"
fi
echo "the central's files after logrotate: $(cd "$central/out" && echo *)"
[ -f "$central/out/plant-2020-02-29.jsonl.1.gz" ] &&
    [ ! -e "$central/out/plant-2020-02-29.jsonl" ] ||
    fail "logrotate did not compress the day file of 2020-02-29"
[ ! -e "$central/out/plant-2019-01-01.jsonl.1.gz" ] ||
    fail "logrotate kept the day file of 2019-01-01, 401 days old"
[ "$(find "$central/out" -name 'plant-*.jsonl' | wc -l)" -eq "$plain_days" ] ||
    fail "logrotate compressed more than the day file of 2020-02-29"
if [ "$(id -u)" -eq 0 ]; then
    modes=$(stat -c '%U:%G %a' "$central"/out/* | sort -u)
    [ "$modes" = "root:adm 640" ] || fail "after logrotate the central's files are $modes"
fi
yield_after=$("$yield" "$central"/out/plant-*.jsonl* 2>&1)
[ "$yield_after" = "$yield_before" ] ||
    fail "wendrel-yield after logrotate differs:"$'\n'"$yield_after"$'\n'"before:"$'\n'"$(
        echo "$yield_before")"

# The station's logrotate in a folder of root's: the new report is root:plugdev 0664 again. In
# a folder that the group may write to, logrotate refuses (and so must imfile's report be kept:
# imfile follows a link put at its name).
if [ "$(id -u)" -eq 0 ]; then
    for folder_mode in 755 775; do
        folder=$work/lib$folder_mode
        mkdir -p "$folder"
        chown root:plugdev "$folder"
        chmod "$folder_mode" "$folder"
        install -m 0664 -o root -g plugdev /dev/null "$folder/station.jsonl"
        echo "$line" >>"$folder/station.jsonl"
        sed "s|/var/lib/wendrel/station.jsonl|$folder/station.jsonl|" \
            "$PLANT_EXAMPLES/logrotate-station" >"$work/logrotate-station.conf"
        logrotate --force --state "$work/logrotate-station.state" "$work/logrotate-station.conf" \
            >"$folder.out" 2>&1
        status=$?
        mode=$(stat -c '%U:%G %a' "$folder/station.jsonl")
        rotated=$(find "$folder" -name 'station.jsonl-*' | wc -l)
        echo "logrotate-station in a folder of mode $folder_mode: status $status, $rotated" \
            "rotated, the report $mode"
        if [ "$folder_mode" = 755 ]; then
            [ "$status" -eq 0 ] && [ "$rotated" -eq 1 ] && [ "$mode" = "root:plugdev 664" ] ||
                fail "logrotate-station in a folder of root's: $(cat "$folder.out")"
        else
            [ "$status" -ne 0 ] && [ "$rotated" -eq 0 ] &&
                grep -q 'insecure permissions' "$folder.out" ||
                fail "logrotate-station rotated in a group-writable folder: $(cat "$folder.out")"
        fi
    done
fi

central_yield=$("$yield" "$central"/out/plant-*.jsonl 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "wendrel-yield over the day files ends with $status: $central_yield"
grep -q '^SDH 200 0x1 0x2 (4-bit bus): 4 boards' <<<"$central_yield" ||
    fail "wendrel-yield over the day files did not count the 4 boards: $central_yield"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "plant: only the permitted stations heard, each for itself"
