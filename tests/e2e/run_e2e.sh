#!/usr/bin/env bash
# End-to-end: Quorvane.exe under Wine and Xvfb, driven as a person would, in a fresh prefix;
# then the real client: a new cmd after a restart of the prefix finds JAVA_HOME, CLASSPATH and
# java from the Path, and no longer does after uninstall.
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/wine-env.sh"
use_display || exit 1
use_wine_prefix --fresh "$build/e2e-prefix"
rm -rf "$build/e2e-root"

# A sample JDK whose path holds spaces and Chinese characters, with a java.exe in bin.
jdk_unix="$WINEPREFIX/drive_c/Program Files/测试 JDK 1.8"
jdk='C:\Program Files\测试 JDK 1.8'
mkdir -p "$jdk_unix/bin"
cp "$build/Quorvane.exe" "$jdk_unix/"
cp "$build/probe_program.exe" "$jdk_unix/bin/java.exe"
# The program at the root of a drive letter mapped for the test.
mkdir -p "$build/e2e-root"
cp "$build/Quorvane.exe" "$build/e2e-root/"
ln -sfn "$build/e2e-root" "$WINEPREFIX/dosdevices/q:"
# A browser registered for .htm pages, which records how it was started.
mkdir -p "$WINEPREFIX/drive_c/browser"
cp "$build/probe_program.exe" "$WINEPREFIX/drive_c/browser/browser.exe"
wine reg add 'HKCR\.htm' /ve /d QuorvaneTestPage /f >/dev/null
wine reg add 'HKCR\QuorvaneTestPage\shell\open\command' /ve \
  /d '"C:\browser\browser.exe" "%1"' /f >/dev/null

passed=0 failed=0
log=$(mktemp)
driver() {
  wine "$build/e2e_driver.exe" "$@" 2>/dev/null | iconv -f GBK -t UTF-8 | tee -a "$log"
  # The driver's exit code is its number of failures; a crash or a refused start counts too.
  local rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || echo "FAIL: driver $1 ended with $rc" | tee -a "$log"
}
check() {  # check <description> <condition command...>
  local what=$1; shift
  if "$@"; then echo "ok: $what" | tee -a "$log"; else echo "FAIL: $what" | tee -a "$log"; fi
}
# Runs cmd in a new process after the prefix was stopped, as after a restart of the system.
after_restart() {
  wineserver -k; wineserver -w 2>/dev/null
  wine cmd /c "$1" 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r'
}

echo "== the window, from a folder with spaces and Chinese characters"
driver window "$jdk\\Quorvane.exe"
echo "== the window, at the root of a drive"
driver window 'Q:\Quorvane.exe'

echo "== install, and a new process after the restart"
driver snapshot 'C:\before.txt'
driver install "$jdk\\Quorvane.exe" "$jdk"
out=$(after_restart 'echo JAVA_HOME=%JAVA_HOME%& echo CLASSPATH=%CLASSPATH%& echo PATH=%PATH%& java -version')
echo "$out" | sed 's/^/    /'
check "JAVA_HOME in a new process" grep -qxF "JAVA_HOME=$jdk" <<<"$out"
check "CLASSPATH expanded" grep -qxF "CLASSPATH=.;$jdk\\lib;$jdk\\lib\\tools.jar" <<<"$out"
check "Path holds the JDK's bin folders" grep -qF ";$jdk\\bin;$jdk\\jre\\bin" <<<"$out"
check "java runs from the Path" grep -qxF "QUORVANE-PROBE $jdk\\bin\\java.exe" <<<"$out"

echo "== uninstall, and a new process after the restart"
driver uninstall "$jdk\\Quorvane.exe"
out=$(after_restart 'echo JAVA_HOME=%JAVA_HOME%& java -version')
echo "$out" | sed 's/^/    /'
check "JAVA_HOME gone in a new process" grep -qxF "JAVA_HOME=%JAVA_HOME%" <<<"$out"
check "java no longer found" bash -c '! grep -q QUORVANE-PROBE <<<"$1"' _ "$out"
driver compare 'C:\before.txt'

echo "== install and uninstall from the root of a drive"
driver install-by-space 'Q:\Quorvane.exe' 'Q:'
driver uninstall 'Q:\Quorvane.exe'
driver compare 'C:\before.txt'

echo "== JDK folders of every shape: JAVA_HOME is the folder exactly"
# A Windows path of exactly n bytes under C:, in parts short enough for a Linux file name.
path_of_bytes() {
  local n=$1 path='C:\JDK'
  while [ ${#path} -lt "$n" ]; do
    local room=$(( n - ${#path} - 1 ))
    [ $room -gt 100 ] && room=100
    [ $room -lt 1 ] && { path+='x'; continue; }
    path+='\'$(printf 'a%.0s' $(seq $room))
  done
  printf '%s' "$path"
}
# The longest folder from which a program can be started: with "\Quorvane.exe" its path takes
# 259 characters, all that MAX_PATH leaves (seen: Wine starts nothing from a longer path).
folders=("$(path_of_bytes 245)" "$(path_of_bytes 246)"
         'C:\JDK with spaces\jdk 1.8' 'C:\JDK %PATH% 100%\jdk' 'C:\软件\Java\jdk1.8'
         'C:\trail\淺' 'C:\淺\jdk')
for folder in "${folders[@]}"; do
  unix="$WINEPREFIX/drive_c/${folder:3}"
  unix=${unix//\\//}
  mkdir -p "$unix"
  cp "$build/Quorvane.exe" "$unix/"
  echo "-- $folder (${#folder} characters)"
  driver install "$folder\\Quorvane.exe" "$folder"
  driver uninstall "$folder\\Quorvane.exe"
done
# A program name whose second byte is the backslash byte: D:\jdk\淺.exe runs from D:\jdk.
mkdir -p "$WINEPREFIX/drive_c/named"
cp "$build/Quorvane.exe" "$WINEPREFIX/drive_c/named/淺.exe"
driver install 'C:\named\淺.exe' 'C:\named'
driver uninstall 'C:\named\淺.exe'
driver compare 'C:\before.txt'

echo "== the link label"
driver link "$jdk\\Quorvane.exe" 'C:\browser\browser.exe.txt'

passed=$(grep -c '^ok: ' "$log")
failed=$(grep -c '^FAIL: ' "$log")
rm -f "$log"
echo "end to end: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
