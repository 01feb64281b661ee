#!/usr/bin/env bash
# Another program that rewrites Path by reading it, deleting it and writing back what it read,
# all the while 安装 and 卸载 are pressed: Path is absent for a moment each time, and a write
# made between that program's read and its write-back is undone. Usage: round_rewriter.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin rewriter "$1"
sample_jdk 'C:\jdk'

driver snapshot 'C:\before-rewriter.txt'
echo "== another program deletes Path and writes it back while each button is pressed"
driver path-rewriter 'C:\jdk\Quorvane.exe' "${QUORVANE_REWRITER_PRESSES:-8}"
driver compare 'C:\before-rewriter.txt'
e2e_end
