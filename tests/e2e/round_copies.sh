#!/usr/bin/env bash
# End to end, one action at a time: two copies of Quorvane.exe (in two JDK folders) pressed at
# the same moment, a copy that waits while another's box is open, and another program that
# rewrites Path while Install runs. Takes the build folder as $1.
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/wine-env.sh"
use_display || exit 1
use_wine_prefix --fresh "$build/e2e-copies-prefix"

# Two sample JDKs, each with its copy of the program.
for name in jdk-a jdk-b; do
  mkdir -p "$WINEPREFIX/drive_c/$name/bin"
  cp "$build/Quorvane.exe" "$WINEPREFIX/drive_c/$name/"
  cp "$build/probe_program.exe" "$WINEPREFIX/drive_c/$name/bin/java.exe"
done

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

driver snapshot 'C:\before-copies.txt'
echo "== two copies: 安装 in one and 卸载 in the other, pressed at the same moment"
driver copies-race 'C:\jdk-a\Quorvane.exe' 'C:\jdk-a' 'C:\jdk-b\Quorvane.exe' \
  "${QUORVANE_COPIES_ROUNDS:-20}"
echo "== a copy's 安装 waits while another copy's box is open"
driver copies-wait 'C:\jdk-a\Quorvane.exe' 'C:\jdk-b\Quorvane.exe' 'C:\jdk-b'
echo "== another program rewrites Path while 安装 runs"
driver path-writer 'C:\jdk-a\Quorvane.exe' "${QUORVANE_WRITER_ROUNDS:-12}"
driver compare 'C:\before-copies.txt'

passed=$(grep -c '^ok: ' "$log")
failed=$(grep -c '^FAIL: ' "$log")
rm -f "$log"
echo "end to end: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
