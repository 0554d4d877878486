#!/bin/sh
# The X display of the windows' tests under wine: wine needs one for any window, even for Qt's
# minimal platform. Started once before those tests and stopped after them (ctest fixtures).
# 800 x 600, the size of Qt's offscreen screen on Linux, smaller than a laptop's.
#   xvfb.sh start FILE    starts Xvfb on a free display and writes its number to FILE
#   xvfb.sh stop FILE     stops it
set -eu
file=$2
case "$1" in
  start)
    rm -f "$file" "$file.pid" "$file.new"
    # Detached, with its output away from ctest's pipes, so that the test ends at once.
    setsid Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$file.new" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$file.pid"
    for _ in $(seq 100); do
      [ -s "$file.new" ] && { mv "$file.new" "$file"; exit 0; }
      sleep 0.1
    done
    echo "Xvfb gave no display number within 10 s" >&2
    kill "$(cat "$file.pid")" 2>/dev/null || true
    exit 1
    ;;
  stop)
    [ -f "$file.pid" ] && kill "$(cat "$file.pid")" 2>/dev/null || true
    rm -f "$file" "$file.pid" "$file.new"
    ;;
  *)
    echo "usage: $0 start|stop FILE" >&2
    exit 2
    ;;
esac
