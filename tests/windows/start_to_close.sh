#!/bin/sh
# The windowed application from its start to its end, as a user on Windows meets it, on the
# windows platform under wine: the launcher "QV20 Calibration Tool" appears, Space on its
# focused button "Load DDR Firmware" opens "QV20 Calibration Tool DDR Mode" in its place, and
# closing that window (Alt+F4) ends the program with status 0. Keys and clicks go to what is
# on the display, so no other test runs beside it.
#   start_to_close.sh DISPLAY_FILE TOOL.exe WINE...
set -eu
DISPLAY=:$(cat "$1")
export DISPLAY
tool=$2
shift 2
class=${tool##*[\\/]}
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
    [ -z "$(titled "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}

# The program's visible windows titled exactly $1.
titled() {
  for id in $(xdotool search --onlyvisible --classname "^$class\$" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
  done
  return 0
}

# The id of the program's visible window titled exactly $1, within 60 s (the first start of a
# prefix on a display is slow).
window() {
  for _ in $(seq 600); do
    id=$(titled "$1" | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$program" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

launcher=$(window "QV20 Calibration Tool") || fail "no launcher"
echo "launcher: window $launcher"
# Without a window manager a click gives wine's window the focus: one on the launcher's empty
# top, above its buttons; then Space presses the button that has the keyboard focus.
xdotool mousemove --window "$launcher" 250 20 click 1
sleep 0.5
xdotool key space
ddr=$(window "QV20 Calibration Tool DDR Mode") || fail "Space on Load DDR Firmware opened no DDR window"
echo "DDR window: window $ddr"
gone "QV20 Calibration Tool" || fail "the launcher is still there beside the DDR window"
# The new window is the active one.
sleep 0.5
xdotool key alt+F4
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
