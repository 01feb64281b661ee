#!/usr/bin/env bash
# Libraries placed beside the program are never loaded: through start, Install, Uninstall and the
# label, under every name its processes load and the names usually planted.
# Usage: round_planted.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin planted "$1"
register_browser

echo "== libraries placed beside the program are never loaded"
planted='C:\planted jdk'
planted_unix="$WINEPREFIX/drive_c/planted jdk"
mkdir -p "$planted_unix"
cp "$build/Quorvane.exe" "$planted_unix/"
press_every_button() {  # press_every_button <run a driver mode...>
  "$@" install "$planted\\Quorvane.exe" "$planted"
  "$@" uninstall "$planted\\Quorvane.exe"
  "$@" link-start "$planted\\Quorvane.exe" "$browser_record" explorer.exe
}
traced() { WINEDEBUG=+pid,+loaddll wine "$build/e2e_driver.exe" "$@" >/dev/null 2>>"$trace"; }
# Every library the program's processes load, as Wine's loader lists them...
trace=$(mktemp)
press_every_button traced
pids=$(grep -aF 'planted jdk\\Quorvane.exe" at' "$trace" | cut -d: -f1 | sort -u)
loaded=$(for pid in $pids; do grep -a "^$pid:" "$trace"; done |
  sed -n 's/.*Loaded L".*\\\([^\\"]*\.dll\)" at .*/\1/p' | tr 'A-Z' 'a-z' | sort -u)
rm -f "$trace"
echo "    loaded: $(echo $loaded)"
check "the loader's list holds the program's libraries" \
  bash -c 'grep -qx user32.dll <<<"$1" && grep -qx advapi32.dll <<<"$1"' _ "$loaded"
# ...and the names usually planted beside a program, each a library that says when it is loaded.
usual="version.dll uxtheme.dll dwmapi.dll cryptbase.dll cryptsp.dll shcore.dll shlwapi.dll
  shell32.dll comctl32.dll ole32.dll oleaut32.dll imm32.dll propsys.dll profapi.dll userenv.dll
  winmm.dll wininet.dll winhttp.dll urlmon.dll secur32.dll sspicli.dll netapi32.dll mpr.dll
  dbghelp.dll msimg32.dll iphlpapi.dll dnsapi.dll bcrypt.dll wtsapi32.dll textshaping.dll
  apphelp.dll ntmarta.dll windowscodecs.dll actxprxy.dll edputil.dll libgcc_s_dw2-1.dll
  libstdc++-6.dll libwinpthread-1.dll"
for name in $loaded $usual; do cp "$build/quorvane_probe.dll" "$planted_unix/$name"; done
echo "    planted: $(ls "$planted_unix" | grep -c '\.dll$') libraries"
press_every_button driver
markers=$(cd "$planted_unix" && for m in *.loaded; do [ -e "$m" ] && echo "$m by $(tr -d '\r' <"$m" | sort -u)"; done)
check "no library beside the program was loaded${markers:+: $markers}" test -z "$markers"
rm -rf "$planted_unix"
e2e_end
