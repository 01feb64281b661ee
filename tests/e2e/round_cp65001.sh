#!/usr/bin/env bash
# The program under the code page 65001 (UTF-8). Usage: round_cp65001.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/code_pages.sh"
e2e_begin cp65001 "$1"
echo "== code page 65001 (UTF-8)"
# A copy of the program whose manifest asks for UTF-8 as its ANSI code page stands in for
# Windows' "Unicode UTF-8 for worldwide language support"; it runs on a Western system. The
# manifest is the program's own, with that line added.
wrestool -x --raw -t 24 -n 1 "$build/Quorvane.exe" | sed 's|</assembly>|  <application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings><activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage></windowsSettings></application>\n</assembly>|' \
  > "$WINEPREFIX/drive_c/utf8.manifest"
driver utf8-copy "$(winepath -w "$build/Quorvane.exe" 2>/dev/null)" 'C:\Quorvane-utf8.exe' 'C:\utf8.manifest'
code_page_round 65001 en_US.UTF-8 Quorvane-utf8.exe
e2e_end
