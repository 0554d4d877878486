#!/usr/bin/env bash
# Checks that every project include of the tracked product sources runs down the layers: each
# folder's includes may name only the folders below it (and itself), libusb.h is the link's
# alone, Qt is for the windows and the pictures. Names each include against the layers and exits
# 1; tests/ and bench/ sit beside the layers and may include any of them. A front end (cli/,
# gui/) may include only the engine's public headers (PUBLIC_ENGINE), and may not decide by
# comparing the engine's text.
#
#   tools/check_layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The folder, then the folders its includes may name.
LAYERS='
base     base
usblink  base usblink
engine   base usblink engine
pack     base pack
yield    base yield
picture  base yield picture
cli      base engine pack yield picture cli
gui      base engine pack yield picture gui
tools    base tools
'
# The engine's public headers: the only ones a front end (cli/, gui/) may include. The others
# are the engine's own.
PUBLIC_ENGINE='
engine/operations.h
engine/station.h
engine/constants.h
engine/arguments.h
engine/info_record.h
engine/report_line.h
'
# Includes that cross the layers for now, "file include" each.
KNOWN='
'
# Where a system header may be included (an extended regex over the file's path).
SYSTEM_HEADERS='
libusb.h ^usblink/
Q        ^(gui|picture)/
'

allowed_folders() {  # allowed_folders FOLDER
    awk -v folder="$1" '$1 == folder { $1 = ""; print }' <<<"$LAYERS"
}

failed=0
complain() {
    echo "$1"
    failed=1
}

check_file() {  # check_file PATH
    local file=$1 folder=${1%%/*} allowed line number include target
    allowed=$(allowed_folders "$folder")
    while IFS=: read -r number line; do
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            include=${BASH_REMATCH[1]}
            [[ $include == */* ]] || continue
            target=${include%%/*}
            if [[ $include == *..* ]]; then
                complain "$file:$number: includes \"$include\"; name the layer from the top of the tree"
            elif ! [[ " $allowed " == *" $target "* ]] &&
                ! grep -qxF "$file $include" <<<"$KNOWN"; then
                complain "$file:$number: includes \"$include\", but $folder/ may include only:$allowed"
            elif [[ $folder == cli || $folder == gui ]] && [[ $target == engine ]] &&
                ! grep -qxF "$include" <<<"$PUBLIC_ENGINE"; then
                complain "$file:$number: includes \"$include\", which is not one of the engine's public headers:$(tr '\n' ' ' <<<"$PUBLIC_ENGINE")"
            fi
        elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            check_system_header "$file" "$number" "${BASH_REMATCH[1]}"
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
}

check_system_header() {  # check_system_header FILE LINE HEADER
    local name where
    while read -r name where; do
        [ -n "$name" ] || continue
        if [[ $3 == "$name"* ]] && ! [[ $1 =~ $where ]]; then
            complain "$1:$2: includes <$3>, which only files matching $where may include"
        fi
    done <<<"$SYSTEM_HEADERS"
}

folders=$(awk 'NF { print $1 }' <<<"$LAYERS")
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- $(sed 's|$|/*.cpp|' <<<"$folders") \
    $(sed 's|$|/*.h|' <<<"$folders"))
for file in "${files[@]}"; do
    check_file "$file"
done

# The front ends take their decisions from the engine's data (a board's outcome and failure
# kind, a read's counts), never from its words: a comparison or search of a result's message,
# an error's text or a complaint in cli/ or gui/ is refused. The windows' pane filter, which
# lays the pane out by its text, compares no such field.
ENGINE_TEXT='\b(message|said|complaint|problem|what\(\))\b[^;]*(==|!=)|\b(message|said|complaint|problem|what\(\))[[:space:]]*(\.|->)[[:space:]]*(contains|startsWith|endsWith|indexOf|find|rfind|compare|count|substr|left|mid)[[:space:]]*\(|\.text\(\)[[:space:]]*(==|!=)'
while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    complain "$hit: decides by the engine's text; take the result's data (outcome, failure) instead"
done < <(git ls-files --cached --others --exclude-standard -- 'cli/*.cpp' 'cli/*.h' 'gui/*.cpp' 'gui/*.h' |
    xargs grep -nE "$ENGINE_TEXT" /dev/null | cut -d: -f1,2 || true)

if [ "$failed" -ne 0 ]; then
    echo "an include runs against the layers, or a front end reads the engine's text (README.md,"
    echo "\"Layout\"); the rules are in $0"
    exit 1
fi
echo "layers: ${#files[@]} files include only down their layers; no front end reads engine text"
