#!/usr/bin/env bash
# The program under the code page 1252, a Western system. Usage: round_cp1252.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/code_pages.sh"
e2e_begin cp1252 "$1"
echo "== code page 1252 (Western)"
cp "$build/Quorvane.exe" "$WINEPREFIX/drive_c/Quorvane.exe"
code_page_round 1252 en_US.UTF-8 Quorvane.exe
e2e_end
