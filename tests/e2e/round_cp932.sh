#!/usr/bin/env bash
# A Japanese system (code page 932, Shift-JIS) on first use: the JDK in a folder whose name holds
# ソ, whose second byte is the backslash byte; a Korean folder name refused.
# Usage: round_cp932.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/first_use.sh"
e2e_begin cp932 "$1" ja_JP.UTF-8
first_use 'C:\Program Files\ソフト JDK 1.8' 'C:\Java\jdk-한국'
e2e_end
