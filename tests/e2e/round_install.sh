#!/usr/bin/env bash
# Install and Uninstall, and the real client: a new cmd after a restart of the prefix finds
# JAVA_HOME, CLASSPATH and java from the Path, and no longer does after Uninstall, also when the
# JDK's entries were moved apart; the Environment key is then byte for byte what it was.
# Usage: round_install.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin install "$1"
sample_jdk
drive_q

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

echo "== the JDK's entries moved apart, then uninstall; a java planted below the current folder"
# A Path entry that still names %JAVA_HOME% once JAVA_HOME is gone is a folder relative to
# wherever a program runs: cmd in C:\plant would run C:\plant\%JAVA_HOME%\bin\java.exe.
driver uninstall-moved-entries "$jdk\\Quorvane.exe"
plant=$(unix_path 'C:\plant')
mkdir -p "$plant/%JAVA_HOME%/bin"
cp "$build/probe_program.exe" "$plant/%JAVA_HOME%/bin/java.exe"
out=$(after_restart 'cd /d C:\plant& echo PATH=%PATH%& java -version')
echo "$out" | sed 's/^/    /'
check "no Path entry names %JAVA_HOME% in a new process" \
  bash -c '! grep -qiF "%JAVA_HOME%" <<<"$1"' _ "$out"
check "the planted java does not run" bash -c '! grep -q QUORVANE-PROBE <<<"$1"' _ "$out"
driver compare 'C:\before.txt'

echo "== install and uninstall from the root of a drive"
driver install-by-space 'Q:\Quorvane.exe' 'Q:'
driver uninstall 'Q:\Quorvane.exe'
driver compare 'C:\before.txt'
e2e_end
