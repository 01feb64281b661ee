#!/usr/bin/env bash
# A Korean system (code page 949) on first use: the JDK in a folder with a Korean name; a Thai
# folder name refused. Usage: round_cp949.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/first_use.sh"
e2e_begin cp949 "$1" ko_KR.UTF-8
first_use 'C:\Program Files\테스트 JDK 1.8' 'C:\Java\jdk-ภาษา'
e2e_end
