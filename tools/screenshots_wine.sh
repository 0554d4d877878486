#!/bin/sh
# Screenshots of the Windows build's windows under wine, each window with the frame that wine's
# own desktop draws: the launcher, the DDR window and the SDH/SPI window as they open from it
# (Space on "Load DDR Firmware"; Tab, then Space on "Load SDH/SPI Firmware"), and
# wendrel-yield.exe's picture of the README's three-board results log. No board: wine has no
# virtual board.
#   tools/screenshots_wine.sh OUTDIR [BUILD_DIR]    (BUILD_DIR defaults to build/windows, which
#                                                   ./dev windows builds)
# Needs xvfb-run, xdotool and ImageMagick's import; a wine prefix of its own in BUILD_DIR.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 OUTDIR [BUILD_DIR]" >&2
  exit 2
fi
if [ -z "${QV20_SHOTS_DISPLAY:-}" ]; then
  QV20_SHOTS_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x900x24 -nolisten tcp" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
build=$(cd "${2:-$root/build/windows}" && pwd)
tool=$build/gui/qv20-calibration-tool.exe
[ -f "$tool" ] || { echo "$tool is missing: run ./dev windows" >&2; exit 1; }
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINEPREFIX=$build/shots-prefix
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
wineserver=$(dirname "$wine")/wineserver64
[ -x "$wineserver" ] || wineserver=wineserver
work=$(mktemp -d)
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
"$wine" wineboot --init >/dev/null 2>&1

window() {  # window TITLE: the id of the visible window of that title, within 60 s
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "screenshots: no window \"$1\"" >&2
  return 1
}

# Opens the launcher in wine's desktop, types KEYS to it, and shoots the window titled TITLE.
shoot() {  # shoot FILE TITLE [KEYS...]
  file=$1
  title=$2
  shift 2
  (cd "$work" && "$wine" explorer /desktop=qv20,1024x900 "$tool" >/dev/null 2>&1) &
  program=$!
  launcher=$(window "QV20 Calibration Tool")
  if [ $# -gt 0 ]; then
    xdotool windowfocus "$(window "qv20 - Wine desktop")"
    sleep 0.5
    xdotool key "$@"
  fi
  shown=$(window "$title")
  sleep 1  # drawn
  import -window "$shown" "$out/$file"
  echo "$out/$file"
  xdotool key alt+F4
  wait "$program"
}

shoot windows-launcher.png "QV20 Calibration Tool"
shoot windows-ddr-window.png "QV20 Calibration Tool DDR Mode" space
shoot windows-sd-window.png "QV20 Calibration Tool SDH/SPI Mode" Tab space
"$wine" "$build/cli/wendrel-yield.exe" "Z:$root/docs/screenshots/station.jsonl" \
  --png "Z:$out/windows-yield-map.png" >/dev/null
echo "$out/windows-yield-map.png"
