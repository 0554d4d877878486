#!/bin/sh
# The MSI as a Windows user meets it, in a fresh wine prefix: msiexec installs it into
# "C:\Program Files (x86)\Tessaly Tools\Wendrel\" with the Start-menu entry "QV20 Calibration
# Tool" and the folder on the system's PATH; the installed windowed program starts and ends
# with status 0 (start_to_close.sh); wendrel is found through PATH; msiexec /x removes it all.
#   check_msi.sh DISPLAY_FILE MSI WINE64
set -eu
display_file=$1
msi=$2
wine=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
WINEPREFIX=$work/prefix
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
DISPLAY=:$(cat "$display_file")
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES DISPLAY
wineserver=$(dirname "$wine")/wineserver64
[ -x "$wineserver" ] || wineserver=wineserver

fail() {
  echo "FAILED: $*"
  "$wineserver" -k 2>/dev/null || true
  echo "(kept in $work)"
  exit 1
}

installed="$WINEPREFIX/drive_c/Program Files (x86)/Tessaly Tools/Wendrel"
# The package is for all users (ALLUSERS=1), which puts the entry into the common Start menu on
# Windows; wine's msiexec puts it into the user's.
entries="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs
$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
entry_there() {
  echo "$entries" | while read -r folder; do
    [ -f "$folder/QV20 Calibration Tool.lnk" ] && echo "$folder"
  done
  return 0
}
key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() { "$wine" reg query "$key" /v PATH 2>/dev/null | tr -d '\r' | grep -i 'PATH' || true; }

"$wine" wineboot --init >/dev/null 2>&1 || fail "wineboot"
"$wine" msiexec /i "Z:$msi" /qn || fail "msiexec /i ended with status $?"
for file in qv20-calibration-tool.exe wendrel.exe wendrel-yield.exe wendrel-pack.exe Qt5Core.dll \
  Qt5Gui.dll Qt5Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
  imageformats/qico.dll licenses/Qt.txt README.txt USAGE.txt wendrel-yield.txt wendrel-pack.txt; do
  [ -f "$installed/$file" ] || fail "$file is not installed"
done
[ -d "$installed/ddrimg" ] || fail "ddrimg is not installed"
[ -n "$(entry_there)" ] || fail "no Start-menu entry \"QV20 Calibration Tool\""
system_path | grep -qi 'C:\\Program Files (x86)\\Tessaly Tools\\Wendrel' ||
  fail "the folder is not on the system's PATH: $(system_path)"
echo "installed, with the Start-menu entry and the folder on PATH"

version=$("$wine" cmd /c "wendrel --version" 2>&1 | tr -d '\r' | head -n 1)
echo "$version" | grep -q '^Wendrel v' || fail "wendrel not found through PATH: $version"
echo "wendrel through PATH: $version"

"$here/start_to_close.sh" "$display_file" \
  'C:\Program Files (x86)\Tessaly Tools\Wendrel\qv20-calibration-tool.exe' "$wine" ||
  fail "the installed windowed program"

"$wine" msiexec /x "Z:$msi" /qn || fail "msiexec /x ended with status $?"
# No file is left. Wine's msiexec leaves the emptied folders Tessaly Tools\Wendrel behind
# although the package removes them (RemoveFolder); Windows Installer removes them.
top="$WINEPREFIX/drive_c/Program Files (x86)/Tessaly Tools"
if [ -e "$top" ]; then
  left=$(find "$top" ! -type d | head)
  [ -z "$left" ] || fail "left after uninstalling: $left"
  echo "(wine left the empty folders: $(cd "$top/.." && find "Tessaly Tools" -type d | tr '\n' ' '))"
fi
[ -z "$(entry_there)" ] || fail "the Start-menu entry is left after uninstalling"
system_path | grep -qi 'Tessaly Tools' && fail "PATH still names the folder: $(system_path)"
echo "uninstalled: no files, no Start-menu entry, PATH as before"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
rm -rf "$work"
