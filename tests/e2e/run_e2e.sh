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
# A browser registered for web addresses and .htm pages, which records how it was started
# (instead of Wine's own, which would hand the address to the machine's browser).
mkdir -p "$WINEPREFIX/drive_c/browser"
cp "$build/probe_program.exe" "$WINEPREFIX/drive_c/browser/browser.exe"
browser_command='"C:\browser\browser.exe" "%1"'
wine reg add 'HKCR\http\shell\open\command' /ve /d "$browser_command" /f >/dev/null
wine reg add 'HKCR\.htm' /ve /d QuorvaneTestPage /f >/dev/null
wine reg add 'HKCR\QuorvaneTestPage\shell\open\command' /ve /d "$browser_command" /f >/dev/null

passed=0 failed=0
log=$(mktemp)
driver() {
  # The driver reports in UTF-8, whatever the code page.
  wine "$build/e2e_driver.exe" "$@" 2>/dev/null | tee -a "$log"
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

echo "== the link label opens its web address and nothing else"
browser_record='C:\browser\browser.exe.txt'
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

echo "== the link label"
driver link "$jdk\\Quorvane.exe" "$browser_record"
"$here/tests/e2e/round_label.sh" "$build" | tee -a "$log"  # the shell gone or hung: its own prefix

echo "== every code page: 936 (GBK), 1252 (Western), 65001 (UTF-8)"
# A copy of the program whose manifest asks for UTF-8 as its ANSI code page stands in for
# Windows' "Unicode UTF-8 for worldwide language support"; it runs on a Western system.
sed 's|</assembly>|  <application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage></windowsSettings></application>\n</assembly>|' \
  "$here/res/quorvane.manifest" > "$WINEPREFIX/drive_c/utf8.manifest"
driver utf8-copy "$(winepath -w "$build/Quorvane.exe" 2>/dev/null)" 'C:\Quorvane-utf8.exe' 'C:\utf8.manifest'

# JDK folders whose names one code page holds and another cannot: a Korean name, "Château"
# (a look-alike under GBK), Western, Thai and emoji names, and 134 Chinese characters (273 bytes
# under GBK with the backslashes, more than the 260-byte buffer; in three folders, as a Linux
# file name holds at most 255 bytes).
chinese() { printf '工%.0s' $(seq "$1"); }
long_chinese="$(chinese 60)\\$(chinese 60)\\$(chinese 14)"
unusual=('C:\Java\jdk-한국' 'C:\Programmes\Château\jdk1.8' 'C:\Java\jdk-ö' 'C:\Java\jdk-ภาษา'
         'C:\Java\jdk-😀' "C:\\$long_chinese" 'C:\Program Files\测试 JDK 1.8')
# Which of them each code page holds (1: held, so JAVA_HOME is the folder; 0: refused).
declare -A held=(
  [936]='0 0 0 0 0 1 1'
  [1252]='0 1 1 0 0 0 0'
  [65001]='1 1 1 1 1 1 1'
)
# Path texts: given back byte for byte (kept), or refused where the code page cannot hold them.
paths=('C:\Windows;D:\Kosten €' 'C:\Café' 'C:\工')
declare -A path_kept=(
  [936]='kept kept kept'
  [1252]='kept kept refused'
  [65001]='kept kept kept'
)

code_page_round() {  # code_page_round <code page> <locale> <program file name>
  local cp=$1 locale=$2 exe_name=$3
  echo "-- code page $cp (LC_ALL=$locale, $exe_name)"
  # The prefix's processes end, so that the next ones start under the new code page.
  wineserver -k; wineserver -w 2>/dev/null
  use_wine_prefix "$WINEPREFIX" "$locale"
  local i=0 flags=(${held[$cp]}) kept=(${path_kept[$cp]})
  driver snapshot "C:\\before-$cp.txt"
  driver window "C:\\$exe_name"
  for folder in "${unusual[@]}"; do
    local unix="$WINEPREFIX/drive_c/${folder:3}"
    unix=${unix//\\//}
    mkdir -p "$unix"
    cp "$WINEPREFIX/drive_c/$exe_name" "$unix/Quorvane.exe"
    echo "-- $folder"
    if [ "${flags[$i]}" = 1 ]; then
      driver install "$folder\\Quorvane.exe" "$folder"
      driver uninstall "$folder\\Quorvane.exe"
    else
      driver install-refused "$folder\\Quorvane.exe"
    fi
    i=$((i + 1))
  done
  i=0
  for text in "${paths[@]}"; do
    driver roundtrip "C:\\$exe_name" "$text" "${kept[$i]}"
    i=$((i + 1))
  done
  driver compare "C:\\before-$cp.txt"
  driver lookalike "C:\\$exe_name"
  driver odd-path "C:\\$exe_name"
  driver closed-key "C:\\$exe_name"
}
cp "$build/Quorvane.exe" "$WINEPREFIX/drive_c/Quorvane.exe"
code_page_round 936 zh_CN.UTF-8 Quorvane.exe
code_page_round 1252 en_US.UTF-8 Quorvane.exe
code_page_round 65001 en_US.UTF-8 Quorvane-utf8.exe

bash "$here/tests/e2e/round_copies.sh" "$build" | tee -a "$log"; [ "${PIPESTATUS[0]}" -eq 0 ] || echo "FAIL: round_copies.sh" >>"$log"

passed=$(grep -c '^ok: ' "$log")
failed=$(grep -c '^FAIL: ' "$log")
rm -f "$log"
echo "end to end: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
