#!/usr/bin/env bash
# A request to end the program while its action runs: taskkill without /F (which posts a close
# to each of its windows, its open box among them) while 卸载's boxes and the lock box are open.
# Usage: round_close.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin close "$1"
sample_jdk

driver snapshot 'C:\before-close.txt'
echo "== taskkill without /F while an action's boxes are open"
driver close-during-action "$jdk\\Quorvane.exe"
driver compare 'C:\before-close.txt'
e2e_end
