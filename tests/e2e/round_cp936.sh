#!/usr/bin/env bash
# The program under the code page 936 (GBK), a Chinese system. Usage: round_cp936.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/code_pages.sh"
e2e_begin cp936 "$1"
echo "== code page 936 (GBK)"
cp "$build/Quorvane.exe" "$WINEPREFIX/drive_c/Quorvane.exe"
code_page_round 936 zh_CN.UTF-8 Quorvane.exe
e2e_end
