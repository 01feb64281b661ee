#!/usr/bin/env bash
# The window as a person sees it: from a folder with spaces and Chinese characters, and at the
# root of a drive. Usage: round_window.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin window "$1"
sample_jdk
drive_q

echo "== the window, from a folder with spaces and Chinese characters"
driver window "$jdk\\Quorvane.exe"
echo "== the window, at the root of a drive"
driver window 'Q:\Quorvane.exe'
e2e_end
