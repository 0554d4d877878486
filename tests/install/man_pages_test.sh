#!/usr/bin/env bash
# The man pages against the programs: every option and positional word of each program's --help
# is on its page under OPTIONS with the same argument (a new option without a page entry fails
# here, naming it), every option on the page is one the program knows, each page has one EXIT
# STATUS section and EXAMPLES, and SEE ALSO names every other program's page. qv20-sim's page and
# help give 127 for a COMMAND that cannot start, as qv20-sim does.
# Usage: man_pages_test.sh SOURCE_DIR PROGRAM... (each PROGRAM the path of a built program).
set -uo pipefail
source_dir=$1
shift
failures=0
pages="wendrel wendrel-pack wendrel-yield qv20-calibration-tool qv20-sim"
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# help_entries PROGRAM: one line per option or positional word of its --help: the names, a tab,
# the argument ("" for none, "*" for one CLI11 names only by its type).
help_entries() {
    env -u DISPLAY -u WAYLAND_DISPLAY "$1" --help 2>&1 | awk '
        /^[A-Za-z].*:$/ { section = $0; next }
        section == "Positionals:" && /^  [A-Z]/ { print $1 "\t"; next }
        /^  -/ {
            line = substr($0, 3)
            sub(/  .*/, "", line)            # the description
            sub(/ Needs:.*/, "", line)
            sub(/ Excludes:.*/, "", line)
            sub(/ REQUIRED$/, "", line)
            names = line; sub(/ .*/, "", names)
            arg = line; if (sub(/^[^ ]+ /, "", arg) == 0) arg = ""
            sub(/:.*/, "", arg)              # CLI11 type and range: ":UINT in [1 - 86400]"
            type = arg; sub(/ .*/, "", type)
            if (type == "TEXT" || type == "UINT" || type == "INT") arg = "*"
            print names "\t" arg
        }'
}

# page_tags PAGE: the tag lines of the OPTIONS section as the reader sees them.
page_tags() {
    awk '
        /^\.SH / { in_options = ($0 ~ /^\.SH "?OPTIONS"?$/); next }
        in_options && /^\.TP/ { tag = 1; next }
        in_options && tag { print; tag = 0 }' "$1" |
        sed -E 's/^\.(B|I|BR|BI|IR|RB|RI) //; s/\\f[BIRP]//g; s/\\-/-/g; s/"//g'
}

check_page() {
    local program=$1 name page entries tags names arg n found
    name=$(basename "$program")
    page=$source_dir/packaging/man/$name.1
    [ -f "$page" ] || { fail "$name has no page packaging/man/$name.1"; return; }
    entries=$(help_entries "$program")
    [ -n "$entries" ] || { fail "$name --help lists no option"; return; }
    tags=$(page_tags "$page")
    while IFS=$'\t' read -r names arg; do
        found=no
        while IFS= read -r tag; do
            local all=yes
            for n in ${names//,/ }; do
                grep -qE -- "(^|[ ,])$n([ ,]|$)" <<<"$tag" || all=no
            done
            [ "$all" = yes ] || continue
            local rest
            rest=$(tr ', ' '\n\n' <<<"$tag" | grep -vxF -e '' $(printf -- ' -e %s' ${names//,/ }))
            case $arg in
            "") [ -z "$rest" ] && found=yes ;;
            "*") [ -n "$rest" ] && found=yes ;;
            *) grep -qF -- "${arg%% *}" <<<"$tag" && found=yes ;;
            esac
        done <<<"$tags"
        [ "$found" = yes ] ||
            fail "$name.1: OPTIONS has no entry \"$names${arg:+ $arg}\" (from $name --help)"
    done <<<"$entries"
    # Each option the page describes is one the program takes.
    local known
    known=$(cut -f1 <<<"$entries" | tr ',' '\n')
    for n in $(grep -oE -- '(^| )--?[a-z][a-z-]*' <<<"$tags" | tr -d ' ' | sort -u); do
        grep -qxF -- "$n" <<<"$known" || fail "$name.1 describes $n, which $name --help lacks"
    done
    # Each option has one entry.
    local twice
    twice=$(sed -E 's/[ ,].*//' <<<"$tags" | sort | uniq -d | tr '\n' ' ')
    [ -z "$twice" ] || fail "$name.1: OPTIONS describes $twice more than once"
    [ "$(grep -c '^\.SH "EXIT STATUS"$' "$page")" -eq 1 ] || fail "$name.1: not one EXIT STATUS section"
    grep -q '^\.SH EXAMPLES$' "$page" || fail "$name.1 has no EXAMPLES"
    local see_also other
    see_also=$(sed -n '/^\.SH "SEE ALSO"/,$p' "$page" | sed 's/\\-/-/g')
    for other in $pages; do
        [ "$other" = "$name" ] || grep -qE "^\.BR $other \(1\)" <<<"$see_also" ||
            fail "$name.1: SEE ALSO lacks $other(1)"
    done
}

for program in "$@"; do
    check_page "$program"
    case $(basename "$program") in
    qv20-sim)
        "$program" --help | tr '\n' ' ' | grep -q '127 for a COMMAND that cannot start' ||
            fail "qv20-sim --help does not give 127 for a COMMAND that cannot start"
        sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /p' "$source_dir/packaging/man/qv20-sim.1" |
            grep -A2 '^\.B 127$' | grep -q 'cannot start' ||
            fail "qv20-sim.1 does not give 127 for a COMMAND that cannot start"
        "$program" -- /nonexistent/command >/dev/null 2>&1
        status=$?
        [ "$status" -eq 127 ] || fail "qv20-sim -- /nonexistent/command ended with $status, not 127"
        ;;
    esac
done
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "man pages agree with the help of: $(for p in "$@"; do basename "$p"; done | tr '\n' ' ')"
