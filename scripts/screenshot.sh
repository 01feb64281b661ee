#!/usr/bin/env bash
# Takes a picture of Quorvane's window: the program runs in a Wine desktop (which draws title
# bars) on its own virtual X server. Usage: screenshot.sh [Quorvane.exe] [out.png] [locale]
# The locale sets the system's code page: zh_CN.UTF-8 (936, the default), en_US.UTF-8 (1252).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$here/build/win32/Quorvane.exe}
out=${2:-$here/docs/screenshot.png}
source "$here/scripts/wine-env.sh"
end_wine_on_exit
use_wine_prefix "${WINEPREFIX:-$here/build/run-prefix}" "${3:-}"
# On a Western Windows the system's font links give the default GUI font its Chinese glyphs from
# SimSun; a Wine prefix has no SimSun, so its link points at the Chinese font installed here.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
  /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
unset DISPLAY
use_display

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
