#!/bin/sh
# Writes PNG screenshots of the launcher and both calibration windows against a virtual board,
# taken under Xvfb: the DDR window during its calibration (progress bar, Stop), the SDH/SPI
# window after a passed calibration with its map picture, its station view after an SPI run on
# three boards with one failing, the DDR window on a 1366x768 screen, both windows filling a
# 1366x768 screen after a run on eight boards with two failing, the DDR window's work folder
# after a conversion; and wendrel-yield's picture of the README's three-board results log
# (docs/screenshots/station.jsonl).
#   tools/screenshots.sh OUTDIR [BUILD_DIR]      (BUILD_DIR defaults to build/default)
# Needs xvfb-run (Debian packages xvfb and xauth).
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 OUTDIR [BUILD_DIR]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
build=${2:-$root/build/default}
mkdir -p "$build"
build=$(cd "$build" && pwd)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target qv20-calibration-tool qv20-sim qv20shots wendrel-yield -j4 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Opaque stand-ins for the init blobs, the calibration firmware and the DDR image.
head -c 4096 /dev/urandom >"$work/enc_qv20_mirlo_init.bin"
head -c 4096 /dev/urandom >"$work/enc_qv20_sdh_init.bin"
head -c 20000 /dev/urandom >"$work/mirlo_ddr.bin"
head -c 20000 /dev/urandom >"$work/mirlo.bin"
head -c 65536 /dev/urandom >"$work/ddr_image.bin"
# A slow DDR meter, to be caught half-way; a few failing cells in the SDH result map.
cat >"$work/board-ddr.json" <<'JSON'
{"boards": [{"mode": "boot", "progress": [0, 10, 20, 35, 50, 65, 80, 90, 100],
  "progress_interval_ms": 600}]}
JSON
cat >"$work/board-sd.json" <<'JSON'
{"boards": [{"mode": "boot", "progress": [0, 10, 20, 35, 50, 65, 80, 90, 100],
  "progress_interval_ms": 40, "map": {"fill": 1, "cells": {"0": 0, "7": 0, "70": 0, "95": 0, "200": 0, "201": 0, "263": 0, "511": 0}}}]}
JSON

# Three boards running their firmware, the second failing its SPI run.
cat >"$work/board-station.json" <<'JSON'
{"boards": [
  {"mode": "firmware", "progress": [0, 20, 40, 60, 80, 100], "progress_interval_ms": 60,
   "map": {"fill": 1, "cells": {"0": 0, "1": 0, "8": 0, "95": 0}}},
  {"mode": "firmware", "progress": [0, 20, 40, 255], "progress_interval_ms": 60},
  {"mode": "firmware", "progress": [0, 20, 40, 60, 80, 100], "progress_interval_ms": 60,
   "map": {"fill": 1, "cells": {"40": 0, "41": 0, "88": 0}}}
]}
JSON
cp "$work/board-ddr.json" "$work/board-ddr768.json"
# Eight boards running their firmware, 1-3 and 1-6 failing, each at its own pace; with a map
# for an SPI run (maps), without for a DDR run.
eight_boards() {
  printf '{"boards": ['
  for i in 1 2 3 4 5 6 7 8; do
    [ "$i" = 1 ] || printf ','
    printf '{"mode": "firmware", "progress_interval_ms": %d, ' $((40 + 10 * i))
    if [ "$i" = 3 ] || [ "$i" = 6 ]; then
      printf '"progress": [0, 20, 40, 255]}'
    elif [ "${1:-}" = maps ]; then
      printf '"progress": [0, 20, 40, 60, 80, 100], "map": {"fill": 1, "cells": {"%d": 0, "%d": 0, "95": 0}}}' \
        "$i" $((8 * i))
    else
      printf '"progress": [0, 20, 40, 60, 80, 100]}'
    fi
  done
  printf ']}\n'
}
eight_boards maps >"$work/board-station8.json"
eight_boards >"$work/board-ddrstation8.json"

# The work folder shown after a conversion of a DDR parameter text.
echo '{"boards": [{"mode": "boot"}]}' >"$work/board-workfolder.json"
printf '0x1\n0x2\n0x3\n' >"$work/ddr_init.txt"

# The DDR window also on a 1366 x 768 laptop screen, the whole screen taken.
for shot in ddr:1024x1100 sd:1024x1100 station:1024x1100 ddr768:1366x768 station8:1366x768 \
  ddrstation8:1366x768 workfolder:1024x1100; do
  mode=${shot%%:*}
  (cd "$work" &&
    QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" \
    QT_PLUGIN_PATH="$build/tests/gui/plugins" \
    QT_QPA_GENERIC_PLUGINS="qv20shots:$mode:$out" \
    xvfb-run -a -s "-screen 0 ${shot#*:}x24" \
      "$build/tools/qv20-sim/qv20-sim" --script "board-$mode.json" -- \
      "$build/gui/qv20-calibration-tool")
done
"$build/cli/wendrel-yield" "$root/docs/screenshots/station.jsonl" --png "$out/yield-map.png" \
  >/dev/null
ls -l "$out"/launcher.png "$out"/ddr-window.png "$out"/sd-window.png "$out"/station-window.png \
  "$out"/ddr-window-1366x768.png "$out"/station-8-boards-1366x768.png \
  "$out"/ddr-station-8-boards-1366x768.png "$out"/work-folder.png "$out"/yield-map.png
