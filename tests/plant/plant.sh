# A plant of stations on one machine, for the plant test and the plant benchmark: a central
# rsyslogd and a station rsyslogd per station, each run in the foreground with the example
# snippet (packaging/plant) made to its own folder and a loopback port. Sourced by bash scripts
# that set PLANT_EXAMPLES to the snippets' folder.

# plant_fail MESSAGE: the caller's failure (fail, below).
plant_fail() {
    fail "$*"
}

# plant_test_start NAME PROGRAM...: a plant test's start: the PROGRAMs it needs (else it fails at
# once), its folder $work (under TMPDIR, named after NAME) and its count of failures, told by
# fail MESSAGE.
plant_test_start() {
    local name=$1 program
    shift
    export PATH=$PATH:/usr/sbin:/sbin LC_ALL=C
    for program in "$@"; do
        command -v "$program" >/dev/null || { echo "FAIL: no $program (./dev installs it)"; exit 1; }
    done
    work=$(mktemp -d "${TMPDIR:-/tmp}/qv20-$name-XXXXXX")
    failures=0
}
fail() {
    echo "FAIL: $*"
    failures=$((${failures:-0} + 1))
}
# plant_test_end: the test's folder removed when it passed, kept and named when it failed.
plant_test_end() {
    if [ "$failures" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "the daemons' folders are kept in $work"
    fi
}

# plant_wait SECONDS COMMAND...: true once COMMAND succeeds, polled every PLANT_POLL seconds
# (0.1); false after SECONDS.
plant_wait() {
    local seconds=$1 deadline
    shift
    deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep "${PLANT_POLL:-0.1}"
    done
}

# The lines of the files FILE..., 0 when there are none.
plant_lines() {
    cat -- "$@" 2>/dev/null | wc -l
}
# The lines of the central log that the central rsyslogd started in DIR writes: all its daily
# files as they are now.
plant_central_lines() {
    plant_lines "$1"/out/plant-*.jsonl
}
plant_central_has() {  # plant_central_has DIR COUNT: at least COUNT lines in the central log
    [ "$(plant_central_lines "$1")" -ge "$2" ]
}

# plant_daemon DIR: starts rsyslogd on DIR/rsyslog.conf with its pid file and work folder in
# DIR; its own messages go to DIR/rsyslogd.out. The pid goes to DIR/daemon.pid.
plant_daemon() {
    local dir=$1
    rm -f "$dir/rsyslogd.pid"
    mkdir -p "$dir/work"
    if [ -f "$dir/hosts" ]; then
        # The central machine names the stations' address by DIR/hosts (plant_central).
        unshare "$(plant_unshare_options)" \
            sh -c 'mount --bind "$1" /etc/hosts && shift && exec "$@"' sh "$dir/hosts" \
            rsyslogd -n -f "$dir/rsyslog.conf" -i "$dir/rsyslogd.pid" >>"$dir/rsyslogd.out" 2>&1 &
    else
        rsyslogd -n -f "$dir/rsyslog.conf" -i "$dir/rsyslogd.pid" >>"$dir/rsyslogd.out" 2>&1 &
    fi
    echo $! >"$dir/daemon.pid"
    # Still reaped by this shell, but not a job: no notice when it is killed.
    disown $!
}

# A mount namespace of its own: as root, or else as root of a user namespace of its own.
plant_unshare_options() {
    if [ "$(id -u)" -eq 0 ]; then echo -m; else echo -rm; fi
}

# plant_config DIR SNIPPET SED-EXPRESSION...: DIR/rsyslog.conf, the message size snippet and the
# snippet with the substitutions, after the settings that the system's rsyslog.conf would give
# (the work folder) and with no other input: no /dev/log, no kernel log. The certificates'
# folder /etc/wendrel-plant/ becomes PLANT_CERTS (plant_certificates). Checked with rsyslogd -N1.
plant_config() {
    local dir=$1 snippet=$2
    shift 2
    local expressions=() e
    for e in "$@"; do
        expressions+=(-e "$e")
    done
    mkdir -p "$dir/work"
    plant_certificates "$dir" || return 1
    {
        echo "global(workDirectory=\"$dir/work\")"
        cat "$PLANT_EXAMPLES/rsyslog-size.conf"
        sed -e "s|/etc/wendrel-plant/|$PLANT_CERTS/|" "${expressions[@]}" "$PLANT_EXAMPLES/$snippet"
    } >"$dir/rsyslog.conf"
    if ! rsyslogd -N1 -f "$dir/rsyslog.conf" >"$dir/check.out" 2>&1; then
        cat "$dir/check.out"
        plant_fail "rsyslogd -N1 refuses $dir/rsyslog.conf"
        return 1
    fi
}

# plant_central DIR [PORT]: the central rsyslogd writing its daily files to DIR/out/. Without
# PORT it listens on a free loopback port that the system picks; PLANT_PORT says which. It has
# the certificate of plant-log.example and takes the stations' certificates station-1, -2 and -3
# (PLANT_CERTS). It names the address 127.0.0.1 by this machine's host name, as the stations'
# records do (DIR/hosts as its /etc/hosts), where the system's /etc/hosts says "localhost". Not
# run as root, it writes its files as its own user's, not as root:adm.
plant_central() {
    local dir=$1 port=${2:-0} owners=()
    rm -f "$dir/port"
    [ "$(id -u)" -eq 0 ] || owners=(-e 's/ *\(file\|dir\)\(Owner\|Group\)="[^"]*"//g')
    printf '127.0.0.1 %s\n::1 %s\n' "$(hostname)" "$(hostname)" >"$dir/hosts"
    plant_config "$dir" rsyslog-central.conf \
        "s|port=\"10514\"|port=\"$port\" address=\"127.0.0.1\" listenPortFileName=\"$dir/port\"|" \
        "s|/var/log/wendrel/|$dir/out/|" "${owners[@]}" || return 1
    plant_daemon "$dir"
    if [ "$port" = 0 ]; then
        plant_wait 60 test -s "$dir/port" && port=$(cat "$dir/port")
    fi
    if [ "$port" = 0 ] || ! plant_wait 60 plant_listening "$port"; then
        cat "$dir/rsyslogd.out"
        plant_fail "the central rsyslogd did not listen within 60 s"
        return 1
    fi
    PLANT_PORT=$port
}
# A socket listens on 127.0.0.1:PORT (state 0A in the kernel's table).
plant_listening() {
    grep -q "^ *[0-9]*: 0100007F:$(printf %04X "$1") 00000000:0000 0A " /proc/net/tcp
}

# plant_station DIR REPORT PORT [NAME [SED-EXPRESSION...]]: a station's rsyslogd sending
# REPORT's lines to the central one, with the certificate NAME (station-1) of PLANT_CERTS
# (plant_certificate makes it) and the further substitutions.
plant_station() {
    local dir=$1 report=$2 port=$3 name=${4:-station-1}
    shift $(($# < 4 ? $# : 4))
    plant_certificates "$dir" && plant_certificate "$name" || return 1
    plant_config "$dir" rsyslog-station.conf \
        "s|/var/lib/wendrel/station.jsonl|$report|" \
        "s|target=\"plant-log.example\"|target=\"127.0.0.1\"|" \
        "s|port=\"10514\"|port=\"$port\"|" \
        "s|/station\(-key\)\{0,1\}\.pem\"|/$name\1.pem\"|" \
        "$@" || return 1
    plant_daemon "$dir"
}

# plant_certificates DIR: the plant's CA and the central machine's certificate
# (plant-log.example) in PLANT_CERTS, made with certtool where they are not there yet. Where
# PLANT_CERTS is not set it becomes plant-certs beside DIR (a daemon's folder in the caller's
# work folder, which the caller removes).
plant_certificates() {
    [ -n "${PLANT_CERTS:-}" ] || PLANT_CERTS=$(dirname "$1")/plant-certs
    mkdir -p "$PLANT_CERTS"
    [ -s "$PLANT_CERTS/ca.pem" ] || plant_ca "$PLANT_CERTS" ca "wendrel plant CA" || return 1
    [ -s "$PLANT_CERTS/central.pem" ] ||
        plant_certificate central plant-log.example tls_www_server || return 1
}

# plant_ca DIR FILE NAME: a CA of its own, DIR/FILE.pem and DIR/FILE-key.pem, named NAME.
plant_ca() {
    local dir=$1 file=$2 name=$3
    printf 'cn = "%s"\nca\ncert_signing_key\nexpiration_days = 30\n' "$name" >"$dir/$file.cfg"
    plant_certtool "$dir/$file" --generate-privkey --key-type=ecdsa \
        --outfile "$dir/$file-key.pem" &&
        plant_certtool "$dir/$file" --generate-self-signed --load-privkey "$dir/$file-key.pem" \
            --template "$dir/$file.cfg" --outfile "$dir/$file.pem"
}

# plant_certificate FILE [NAME [PURPOSE [CA]]]: PLANT_CERTS/FILE.pem and FILE-key.pem, made
# where they are not there yet, for the name NAME (FILE), for PURPOSE (tls_www_client), signed
# by PLANT_CERTS/CA.pem (ca).
plant_certificate() {
    local file=$1 name=${2:-$1} purpose=${3:-tls_www_client} ca=${4:-ca} dir=$PLANT_CERTS
    [ -s "$dir/$file.pem" ] && return 0
    printf 'cn = "%s"\ndns_name = "%s"\n%s\nsigning_key\nexpiration_days = 30\n' \
        "$name" "$name" "$purpose" >"$dir/$file.cfg"
    plant_certtool "$dir/$file" --generate-privkey --key-type=ecdsa \
        --outfile "$dir/$file-key.pem" &&
        plant_certtool "$dir/$file" --generate-certificate --load-privkey "$dir/$file-key.pem" \
            --load-ca-certificate "$dir/$ca.pem" --load-ca-privkey "$dir/$ca-key.pem" \
            --template "$dir/$file.cfg" --outfile "$dir/$file.pem"
}
plant_certtool() {  # plant_certtool PREFIX ARGUMENTS...: certtool, its output in PREFIX.out
    local prefix=$1
    shift
    if ! certtool "$@" >>"$prefix.out" 2>&1; then
        cat "$prefix.out"
        plant_fail "certtool $* failed"
        return 1
    fi
}

# plant_stop DIR [SIGNAL]: ends the daemon started in DIR (SIGTERM: it saves its queue and
# read position) and waits for it. Its pid is forgotten, so that no later process of that
# number is ever signalled.
plant_stop() {
    local dir=$1 signal=${2:-TERM} pid
    [ -f "$dir/daemon.pid" ] || return 0
    pid=$(cat "$dir/daemon.pid")
    if kill "-$signal" "$pid" 2>/dev/null && ! plant_wait 60 plant_gone "$pid"; then
        plant_fail "rsyslogd in $dir still runs 60 s after SIG$signal"
        kill -KILL "$pid" 2>/dev/null
    fi
    rm -f "$dir/daemon.pid" "$dir/rsyslogd.pid"
}
plant_gone() {
    ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" = Z ]
}
