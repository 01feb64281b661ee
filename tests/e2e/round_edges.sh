#!/usr/bin/env bash
# End to end, at the edges: JDK folders that would break Path and CLASSPATH (a ';' in the name,
# the relative path Wine gives for a program started from a network share), Path entries that
# only begin like the JDK's part, a program file name with a character a code page shows as a
# backslash, and a value whose name only looks like Path. In a prefix of its own.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
# Code page 936 first, whatever locale the caller left behind.
e2e_begin edges "$1" zh_CN.UTF-8

# The value of the Environment key, as `wine reg query` shows it ("" when there is none).
environment_value() {
  wine reg query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v "$1" \
    2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

cp "$build/Quorvane.exe" "$WINEPREFIX/drive_c/Quorvane.exe"
driver snapshot 'C:\before.txt'

echo "== a JDK folder with a ';' in its name: refused, no JAVA_HOME"
# Path would hold C:\x and the relative entries y\jdk\bin and y\jdk\jre\bin.
mkdir -p "$WINEPREFIX/drive_c/x;y/jdk"
cp "$build/Quorvane.exe" "$WINEPREFIX/drive_c/x;y/jdk/"
driver install-breaks-path 'C:\x;y\jdk\Quorvane.exe'
check "no JAVA_HOME after the ';' folder" test -z "$(environment_value JAVA_HOME)"

echo "== started from a network share: Wine names the program UNC\\host\\share\\..., no full path"
share="$build/e2e-edges-share"
rm -rf "$share"
mkdir -p "$share/jdk" "$WINEPREFIX/dosdevices/unc/qvhost"
cp "$build/Quorvane.exe" "$share/jdk/"
ln -sfn "$share" "$WINEPREFIX/dosdevices/unc/qvhost/qvshare"
driver install-breaks-path '\\qvhost\qvshare\jdk\Quorvane.exe'
check "no JAVA_HOME after the share" test -z "$(environment_value JAVA_HOME)"
driver compare 'C:\before.txt'

echo "== a second 安装 from a folder of 203 characters, at the limit as new processes see Path"
long_jdk='C:\jdk-'$(printf 'x%.0s' $(seq 196))
mkdir -p "$(unix_path "$long_jdk")"
cp "$build/Quorvane.exe" "$(unix_path "$long_jdk")/"
driver second-install-at-limit "$long_jdk\Quorvane.exe" "$long_jdk"
driver compare 'C:\before.txt'

echo "== Path entries that begin like the JDK's are kept whole by uninstall, and named in its box"
for entry in '%JAVA_HOME%\jre\bin\server' '%JAVA_HOME%\jre\binaries' '%JAVA_HOME%\JRE\Bin工'; do
  driver uninstall-names-entries 'C:\Quorvane.exe' "$entry"
done
driver compare 'C:\before.txt'

echo "== code page 1252 (LC_ALL=en_US.UTF-8)"
wineserver -k; wineserver -w 2>/dev/null
use_wine_prefix "$WINEPREFIX" en_US.UTF-8
driver snapshot 'C:\before-1252.txt'
# U+FF3C, the full-width backslash, reads as '\' through the A functions: the folder is still
# the one the program is in.
mkdir -p "$WINEPREFIX/drive_c/fw jdk"
cp "$build/Quorvane.exe" "$WINEPREFIX/drive_c/fw jdk/Quor＼vane.exe"
driver install 'C:\fw jdk\Quor＼vane.exe' 'C:\fw jdk'
driver uninstall 'C:\fw jdk\Quor＼vane.exe'
# "Ｐath" reads as "Path" and its Thai data as '?': with no Path, Install makes one.
driver lookalike-unheld 'C:\Quorvane.exe'
driver compare 'C:\before-1252.txt'

e2e_end
