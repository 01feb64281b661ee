#!/usr/bin/env bash
# Quorvane's figures, measured side by side in one run, printed as a Markdown table:
# size and start-up time against a minimal window program, registry calls, Install against
# Wine's reg add, and the Path removal rule. Usage: bash bench/figures.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
runs=${1:-15}

source scripts/build.sh
set_up_once >/dev/null
build_preset host actions_benchmark registry_calls >/dev/null
build_preset win32 Quorvane minimal_window start_timer install_timer >/dev/null

source scripts/wine-env.sh
end_wine_on_exit
use_display
use_wine_prefix "$here/build/bench-prefix"
mkdir -p "$WINEPREFIX/drive_c/bench"
cp build/win32/Quorvane.exe build/win32/minimal_window.exe "$WINEPREFIX/drive_c/bench/"

# The yardstick with Quorvane's own resources linked in: the size of the code alone compared.
i686-w64-mingw32-windres -I res -I build/win32/generated -O coff res/quorvane.rc -o build/win32/bench-res.o
i686-w64-mingw32-g++-posix -Os -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti \
  -fno-asynchronous-unwind-tables -mwindows -static -s -Wl,--gc-sections \
  bench/minimal_window.cpp build/win32/bench-res.o -o build/win32/minimal_with_resources.exe

size() { stat -c %s "$1"; }
q=$(size build/win32/Quorvane.exe) m=$(size build/win32/minimal_window.exe)
mr=$(size build/win32/minimal_with_resources.exe)

echo "| figure | Quorvane | yardstick | ratio |"
echo "|---|---|---|---|"
awk -v q="$q" -v m="$m" 'BEGIN { printf "| size of the executable, bytes | %d | %d (minimal window program) | %.2f |\n", q, m, q / m }'
awk -v q="$q" -v m="$mr" 'BEGIN { printf "| size, both with the same manifest, version and icon, bytes | %d | %d | %.2f |\n", q, m, q / m }'

wine build/win32/start_timer.exe 3 'C:\bench\Quorvane.exe' 'C:\bench\minimal_window.exe' >/dev/null 2>&1
times=$(wine build/win32/start_timer.exe "$runs" 'C:\bench\Quorvane.exe' \
  'C:\bench\minimal_window.exe' 2>/dev/null | tr -d '\r')
tq=$(awk -F'\t' 'NR == 1 { print $2 }' <<<"$times")
tm=$(awk -F'\t' 'NR == 2 { print $2 }' <<<"$times")
awk -v q="$tq" -v m="$tm" -v r="$runs" 'BEGIN { printf "| start to visible window under Wine, median of %d, ms | %.1f | %.1f | %.2f |\n", r, q, m, q / m }'

while read -r n install uninstall install_listing uninstall_listing; do
  echo "| registry calls on a key of $n values: Install / Uninstall | $install / $uninstall | $n + 25 / $n + 23 (a Path within the first buffer) | (listing: $install_listing / $uninstall_listing RegEnumValueA calls) |"
done < <(build/host/registry_calls)

# Install against three reg add processes writing the same three values. A command line holds
# at most 32,767 characters, so reg add cannot take a Path of 32 KiB: both write 32,000 bytes.
# The longest Path Install lengthens: 32,767 characters with its two entries, JAVA_HOME put in.
install_longest=$(wine build/win32/install_timer.exe 32693 "$runs" 2>/dev/null | tr -d '\r' | cut -f1)
install_32000=$(wine build/win32/install_timer.exe 32000 "$runs" 2>/dev/null | tr -d '\r' | cut -f1)
path=$(head -c 32000 < <(yes 'C:\Program Files\Tools\bin;' | tr -d '\n'))
key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
best=""
for _ in $(seq 5); do
  start=$(date +%s%N)
  wine reg add "$key" /v JAVA_HOME /t REG_SZ /d 'C:\Program Files\Java\jdk1.8.0' /f >/dev/null 2>&1
  wine reg add "$key" /v CLASSPATH /t REG_EXPAND_SZ /d '.;%JAVA_HOME%\lib;%JAVA_HOME%\lib\tools.jar' /f >/dev/null 2>&1
  wine reg add "$key" /v QUORVANE_BENCH_PATH /t REG_EXPAND_SZ /d "$path;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin" /f >/dev/null 2>&1
  took=$(( ($(date +%s%N) - start) / 1000 ))
  [ -z "$best" ] || [ "$took" -lt "$best" ] && best=$took
done
wine reg delete "$key" /v QUORVANE_BENCH_PATH /f >/dev/null 2>&1
wine reg delete "$key" /v JAVA_HOME /f >/dev/null 2>&1
wine reg delete "$key" /v CLASSPATH /f >/dev/null 2>&1
awk -v q="$install_32000" -v r="$best" 'BEGIN { printf "| Install, Path of 32,000 bytes, ms | %.2f | %.1f (three reg add processes, best of 5) | %.4f |\n", q, r / 1000, q / (r / 1000) }'
echo "| Install, the longest Path it lengthens (32,693 bytes), ms | $install_longest | reg add cannot take it (command line limit) | |"

build/host/actions_benchmark --benchmark_filter=RemovalRule --benchmark_min_time=0.5 \
  --benchmark_format=csv 2>/dev/null | grep '^"RemovalRule' | while IFS=, read -r name _ real _ unit _; do
  bytes=${name#\"RemovalRule/}; bytes=${bytes%\"}
  echo "| removal rule on $bytes bytes of Path, $unit | $real | | |"
done
