#!/usr/bin/env bash
# A Traditional Chinese system (code page 950, Big5) on first use: the JDK in a folder whose name
# holds 功, whose second byte is the backslash byte; a Korean folder name refused.
# Usage: round_cp950.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/first_use.sh"
e2e_begin cp950 "$1" zh_TW.UTF-8
first_use 'C:\Program Files\測試功能 JDK 1.8' 'C:\Java\jdk-한국'
e2e_end
