#!/usr/bin/env bash
# A 64-bit Windows (a WoW64 prefix) on first use: the 32-bit program writes the one Environment
# key both views share, so a new 64-bit cmd finds java as the 32-bit one does; a Korean folder
# name refused under 936. Usage: round_win64.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/first_use.sh"
e2e_begin win64 "$1" --win64
first_use 'C:\Program Files\测试 JDK 1.8' 'C:\Java\jdk-한국' wine wine64
e2e_end
