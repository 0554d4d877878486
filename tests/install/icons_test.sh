#!/usr/bin/env bash
# The PNG icons kept in the tree are those the converter makes from the Windows icon today: a
# changed app.ico, or a converter that draws otherwise, fails here until the PNGs are made anew
# (the command is printed). Usage: icons_test.sh CONVERTER APP.ICO ICON_DIR
set -uo pipefail
converter=$1
ico=$2
icons=$3
work=$(mktemp -d)
failures=0
for scale in 1 2 4; do
    size=$((32 * scale))
    kept=$icons/${size}x$size/qv20-calibration-tool.png
    if ! "$converter" "$ico" "$work/$size.png" "$scale"; then
        echo "FAIL: $converter $ico $work/$size.png $scale"
        failures=$((failures + 1))
    elif ! cmp -s "$work/$size.png" "$kept"; then
        echo "FAIL: $kept is not what the converter makes of $ico; make it anew with:"
        echo "  $converter $ico $kept $scale"
        failures=$((failures + 1))
    fi
done
if [ "$failures" -gt 0 ]; then
    echo "the converter's pictures are kept in $work"
    exit 1
fi
rm -rf "$work"
echo "icons checked: 32x32, 64x64 and 128x128 as the converter draws them from $ico"
