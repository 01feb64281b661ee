#!/usr/bin/env bash
# Other programs at work on the environment: one that creates and deletes a value sorting
# before Path while 安装 and 卸载 are pressed (a listing by index then passes over Path), and
# 卸载 over a Path it has nothing to take out of, or no Path at all. Usage: round_other_values.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin other_values "$1"
sample_jdk 'C:\jdk'

driver snapshot 'C:\before-writers.txt'
echo "== another program creates and deletes AAA_OTHER while each button is pressed"
driver other-writer 'C:\jdk\Quorvane.exe' "${QUORVANE_OTHER_WRITER_PRESSES:-5}"
echo "== 卸载 writes Path only when it takes the JDK's entries out"
driver uninstall-leaves-path 'C:\jdk\Quorvane.exe'
driver compare 'C:\before-writers.txt'
e2e_end
