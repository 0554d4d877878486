#!/bin/sh
# The windowed application from its start to its end, as a user on Windows meets it, on the
# windows platform under wine: the launcher "QV20 Calibration Tool" appears, Space on its
# focused button "Load DDR Firmware" opens "QV20 Calibration Tool DDR Mode" in its place, and
# closing that window (Alt+F4) ends the program with status 0.
#   start_to_close.sh DISPLAY_FILE TOOL.exe WINE...
set -eu
display_file=$1
tool=$2
shift 2
DISPLAY=:$(cat "$display_file")
export DISPLAY
work=$(mktemp -d)
cd "$work"
"$@" "$tool" >"$work/out" 2>&1 &
program=$!

fail() {
  echo "FAILED: $*"
  echo "windows on the display:"
  xwininfo -root -tree | grep '"' | grep -v 'has no name' || true
  cat "$work/out"
  echo "(kept in $work)"
  kill "$program" 2>/dev/null || true
  exit 1
}

gone() {  # gone TITLE: no visible window of that title within 10 s
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# The id of the visible window titled exactly $1, within 60 s (the first start of a prefix on a
# display is slow).
window() {
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$program" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

launcher=$(window "QV20 Calibration Tool") || fail "no launcher"
echo "launcher: window $launcher"
xdotool windowfocus --sync "$launcher" key space
ddr=$(window "QV20 Calibration Tool DDR Mode") || fail "Space on Load DDR Firmware opened no DDR window"
echo "DDR window: window $ddr"
gone "QV20 Calibration Tool" || fail "the launcher is still there beside the DDR window"
xdotool windowfocus --sync "$ddr" key alt+F4
for _ in $(seq 300); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the program did not end within 30 s of closing the DDR window"
status=0
wait "$program" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "closed: status 0"
cd /
rm -rf "$work"
