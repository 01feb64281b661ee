#!/usr/bin/env bash
# End to end, the link label when the desktop's shell (explorer.exe) is gone or hangs: a press
# starts nothing in its place, never a program found by a relative registration in the JDK
# folder or on the user's Path, and the window answers throughout.
# Usage: round_label.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin label "$1"

# The desktop's shell of this prefix (other prefixes run their own).
explorer_pid() {
  local p
  for p in $(pgrep -f 'explorer.exe'); do
    { tr "\0" "\n" < "/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      echo "$p"
  done | head -n 1
}
sync_unix="$WINEPREFIX/drive_c/label-sync"
await() {  # await <file>: up to 30 s
  local i
  for i in $(seq 300); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

# One press with the shell killed (kill) or stopped (stop) after the window is up.
press_without_shell() {  # press_without_shell kill|stop <exe> <record>
  local how=$1 exe=$2 record=$3 pid
  rm -rf "$sync_unix"; mkdir -p "$sync_unix"
  driver link-no-shell "$exe" "$record" 'C:\label-sync' &
  local driven=$!
  await "$sync_unix/ready"
  pid=$(explorer_pid)
  check "explorer.exe of the prefix runs ($how)" test -n "$pid"
  if [ "$how" = kill ]; then
    kill -KILL "$pid" 2>/dev/null
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  else
    kill -STOP "$pid" 2>/dev/null
  fi
  touch "$sync_unix/go"
  await "$sync_unix/pressed"
  [ "$how" = stop ] && kill -CONT "$pid" 2>/dev/null
  touch "$sync_unix/resumed"
  wait "$driven"
  # A fresh desktop, and a fresh environment, for what follows.
  wineserver -k; wineserver -w
}

jdk='C:\jdk'
jdk_unix="$WINEPREFIX/drive_c/jdk"
mkdir -p "$jdk_unix"
cp "$build/Quorvane.exe" "$jdk_unix/"
register_http() { wine reg add 'HKCR\http\shell\open\command' /ve /d "$1" /f >/dev/null; }

echo "== a registration that names iexplore.exe relatively, one in the JDK folder; the shell killed"
cp "$build/probe_program.exe" "$jdk_unix/iexplore.exe"
register_http 'iexplore.exe "%1"'
press_without_shell kill "$jdk\\Quorvane.exe" 'C:\jdk\iexplore.exe.txt'
rm -f "$jdk_unix/iexplore.exe" "$jdk_unix/iexplore.exe.txt"

echo "== a relative registration found on the user's Path; the shell killed"
# (iexplore.exe itself is in Wine's system folder, which is searched before the Path.)
user_bin="$WINEPREFIX/drive_c/user bin"
mkdir -p "$user_bin"
cp "$build/probe_program.exe" "$user_bin/qvane-browser.exe"
register_http 'qvane-browser.exe "%1"'
wine reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d 'C:\user bin' /f >/dev/null
wineserver -k; wineserver -w  # processes started now have the user's Path
press_without_shell kill "$jdk\\Quorvane.exe" 'C:\user bin\qvane-browser.exe.txt'
wine reg delete 'HKCU\Environment' /v PATH /f >/dev/null
rm -rf "$user_bin"

echo "== the shell stopped during a press, and let go on afterwards"
register_browser
# With the shell answering, the same press opens the address: the case is live.
driver link-start "$jdk\\Quorvane.exe" "$browser_record" explorer.exe
press_without_shell stop "$jdk\\Quorvane.exe" "$browser_record"

e2e_end
