#!/usr/bin/env bash
# Takes a picture of Quorvane's window: the program runs in a Wine desktop (which draws title
# bars) on its own virtual X server. Usage: screenshot.sh [Quorvane.exe] [out.png]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$here/build/win32/Quorvane.exe}
out=${2:-$here/docs/screenshot.png}
export WINEPREFIX=${WINEPREFIX:-$here/build/run-prefix} WINEDEBUG=${WINEDEBUG:--all} LC_ALL=zh_CN.UTF-8

unset DISPLAY
source "$here/scripts/xvfb.sh"
start_xvfb
trap 'wineserver -k 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true' EXIT

dir=$(dirname "$exe")
(cd "$dir" && wine explorer /desktop=quorvane,400x300 "$(basename "$exe")" >/dev/null 2>&1 &)
# The desktop is one X window at the top left; wait until the program has drawn into it.
mkdir -p "$(dirname "$out")"
for _ in $(seq 60); do
  sleep 0.5
  import -window root -crop 400x300+0+0 +repage "$out"
  colours=$(convert "$out" -format '%k' info:)
  [ "$colours" -gt 20 ] && break
done
sleep 1
import -window root -crop 400x300+0+0 +repage "$out"
echo "screenshot: $out"
