#!/usr/bin/env bash
# Another program rewrites Path while Install runs (split from round_copies.sh, which it would
# otherwise keep the longest of the rounds). Usage: round_writer.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin writer "$1"
sample_jdk 'C:\jdk-a'

driver snapshot 'C:\before-writer.txt'
echo "== another program rewrites Path while 安装 runs"
driver path-writer 'C:\jdk-a\Quorvane.exe' "${QUORVANE_WRITER_ROUNDS:-12}"
driver compare 'C:\before-writer.txt'
e2e_end
