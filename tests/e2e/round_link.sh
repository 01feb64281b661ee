#!/usr/bin/env bash
# The link label: its colours, and the one program a press starts (the registered browser,
# through the desktop's shell), never a program named like the address. Usage: round_link.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin link "$1"
sample_jdk
register_browser

echo "== the link label opens its web address and nothing else"
# The desktop's shell opens it, so the browser runs with the desktop user's own rights.
driver link-start "$jdk\\Quorvane.exe" "$browser_record" explorer.exe
# A program named like the address, in the JDK folder, then in a folder of the user's own Path.
user_bin="$WINEPREFIX/drive_c/user bin"
mkdir -p "$user_bin"
for place in "$jdk_unix" "$user_bin"; do
  cp "$build/probe_program.exe" "$place/qvane.test"
  rm -f "$place/qvane.test.txt"
done
rm "$user_bin/qvane.test"
driver link-start "$jdk\\Quorvane.exe" "$browser_record" explorer.exe
check "the program qvane.test in the JDK folder is not started" test ! -e "$jdk_unix/qvane.test.txt"
mv "$jdk_unix/qvane.test" "$user_bin/"
wine reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d 'C:\user bin' /f >/dev/null
wineserver -k; wineserver -w  # processes started now have the user's Path
driver link-start "$jdk\\Quorvane.exe" "$browser_record" explorer.exe
check "the program qvane.test on the user's Path is not started" test ! -e "$user_bin/qvane.test.txt"
wine reg delete 'HKCU\Environment' /v PATH /f >/dev/null
rm -rf "$user_bin"
# Nothing registered for the scheme: nothing is started, not even the program registered for
# .htm pages (only the desktop's shell opens an address).
wine reg delete 'HKCR\http' /f >/dev/null
driver link-start "$jdk\\Quorvane.exe" "$browser_record" none
wine reg add 'HKCR\http\shell\open\command' /ve /d "$browser_command" /f >/dev/null

echo "== the link label"
driver link "$jdk\\Quorvane.exe" "$browser_record"
e2e_end
