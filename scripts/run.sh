#!/usr/bin/env bash
# Sets up, builds, and starts Quorvane.exe under Wine from a sample JDK folder. On a display it
# runs there until its window is closed; without one it runs on a virtual display and leaves a
# screenshot. The Wine prefix is the project's own (build/run-prefix) unless WINEPREFIX is set.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

source scripts/build.sh
set_up_once
build_preset win32 Quorvane probe_program

source scripts/wine-env.sh
end_wine_on_exit
use_wine_prefix "${WINEPREFIX:-$here/build/run-prefix}"

# A folder shaped like a JDK, with a stand-in java.exe, holding a copy of the program.
jdk="$WINEPREFIX/drive_c/Java/jdk1.8.0 示例"
mkdir -p "$jdk/bin" "$jdk/lib" "$jdk/jre/bin"
cp build/win32/Quorvane.exe "$jdk/"
cp build/win32/probe_program.exe "$jdk/bin/java.exe"
echo "JDK folder: C:\\Java\\jdk1.8.0 示例 (in $WINEPREFIX)"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd "$jdk" && exec wine Quorvane.exe
fi
echo "no display: running on a virtual one"
bash scripts/screenshot.sh "$jdk/Quorvane.exe" "$here/build/run-screenshot.png"
