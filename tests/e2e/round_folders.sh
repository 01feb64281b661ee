#!/usr/bin/env bash
# JDK folders of every shape: JAVA_HOME is the folder exactly, and Uninstall leaves the
# Environment key as it was. Usage: round_folders.sh BUILD
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin folders "$1"

driver snapshot 'C:\before.txt'
echo "== JDK folders of every shape: JAVA_HOME is the folder exactly"
# A Windows path of exactly n bytes under C:, in parts short enough for a Linux file name.
path_of_bytes() {
  local n=$1 path='C:\JDK'
  while [ ${#path} -lt "$n" ]; do
    local room=$(( n - ${#path} - 1 ))
    [ $room -gt 100 ] && room=100
    [ $room -lt 1 ] && { path+='x'; continue; }
    path+='\'$(printf 'a%.0s' $(seq $room))
  done
  printf '%s' "$path"
}
# The longest folder from which a program can be started: with "\Quorvane.exe" its path takes
# 259 characters, all that MAX_PATH leaves (seen: Wine starts nothing from a longer path).
folders=("$(path_of_bytes 245)" "$(path_of_bytes 246)"
         'C:\JDK with spaces\jdk 1.8' 'C:\JDK %PATH% 100%\jdk' 'C:\软件\Java\jdk1.8'
         'C:\trail\淺' 'C:\淺\jdk')
for folder in "${folders[@]}"; do
  unix=$(unix_path "$folder")
  mkdir -p "$unix"
  cp "$build/Quorvane.exe" "$unix/"
  echo "-- $folder (${#folder} characters)"
  driver install "$folder\\Quorvane.exe" "$folder"
  driver uninstall "$folder\\Quorvane.exe"
done
# A program name whose second byte is the backslash byte: D:\jdk\淺.exe runs from D:\jdk.
mkdir -p "$WINEPREFIX/drive_c/named"
cp "$build/Quorvane.exe" "$WINEPREFIX/drive_c/named/淺.exe"
driver install 'C:\named\淺.exe' 'C:\named'
driver uninstall 'C:\named\淺.exe'
driver compare 'C:\before.txt'
e2e_end
