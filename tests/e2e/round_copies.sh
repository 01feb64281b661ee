#!/usr/bin/env bash
# One action at a time: two copies of Quorvane.exe (in two JDK folders) pressed at the same
# moment, a copy that waits while another's box is open, and eight copies pressed at once. (Another program that rewrites Path
# while Install runs: round_writer.sh.) Usage: round_copies.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin copies "$1"
sample_jdk 'C:\jdk-a'
sample_jdk 'C:\jdk-b'
sample_jdk 'C:\jdk-many'

driver snapshot 'C:\before-copies.txt'
echo "== two copies: 安装 in one and 卸载 in the other, pressed at the same moment"
driver copies-race 'C:\jdk-a\Quorvane.exe' 'C:\jdk-a' 'C:\jdk-b\Quorvane.exe' \
  "${QUORVANE_COPIES_ROUNDS:-20}"
echo "== a copy's 安装 waits while another copy's box is open"
driver copies-wait 'C:\jdk-a\Quorvane.exe' 'C:\jdk-b\Quorvane.exe' 'C:\jdk-b'
echo "== eight copies in eight JDK folders: 安装 pressed in all at the same moment"
driver copies-many 'C:\jdk-many' "${QUORVANE_COPIES_MANY:-8}"
driver compare 'C:\before-copies.txt'
e2e_end
