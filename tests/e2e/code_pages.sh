# shellcheck shell=bash
# Sourced by the rounds of the code pages 936, 1252 and 65001 (round_cp*.sh), after lib.sh:
#   code_page_round CODE_PAGE LOCALE PROGRAM   the program C:\PROGRAM under that code page:
#       texts read back, JDK folders it can and cannot name, Path texts given back or refused,
#       entries naming %JAVA_HOME% that 卸载 keeps and names, a look-alike Path, an odd-length
#       Path, the Environment key closed to writing.

# JDK folders whose names one code page holds and another cannot: a Korean name, "Château"
# (a look-alike under GBK), Western, Thai and emoji names, and 134 Chinese characters (273 bytes
# under GBK with the backslashes, more than the 260-byte buffer; in three folders, as a Linux
# file name holds at most 255 bytes).
chinese() { printf '工%.0s' $(seq "$1"); }
long_chinese="$(chinese 60)\\$(chinese 60)\\$(chinese 14)"
unusual=('C:\Java\jdk-한국' 'C:\Programmes\Château\jdk1.8' 'C:\Java\jdk-ö' 'C:\Java\jdk-ภาษา'
         'C:\Java\jdk-😀' "C:\\$long_chinese" 'C:\Program Files\测试 JDK 1.8')
# Which of them each code page holds (1: held, so JAVA_HOME is the folder; 0: refused).
declare -A held=(
  [936]='0 0 0 0 0 1 1'
  [1252]='0 1 1 0 0 0 0'
  [65001]='1 1 1 1 1 1 1'
)
# Path texts: given back byte for byte (kept), or refused where the code page cannot hold them.
paths=('C:\Windows;D:\Kosten €' 'C:\Café' 'C:\工')
declare -A path_kept=(
  [936]='kept kept kept'
  [1252]='kept kept refused'
  [65001]='kept kept kept'
)

# An entry naming %JAVA_HOME% with a character of the code page: the box that names it after
# 卸载 must show it as it is (the box's words are GBK, Path's text the code page's).
declare -A named_entry=(
  [936]='C:\工具\%JAVA_HOME%'
  [1252]='C:\Café\%JAVA_HOME%'
  [65001]='C:\Café\工\%JAVA_HOME%'
)

code_page_round() {  # code_page_round <code page> <locale> <program file name>
  local cp=$1 locale=$2 exe_name=$3
  echo "-- code page $cp (LC_ALL=$locale, $exe_name)"
  # The prefix's processes end, so that the next ones start under the new code page.
  wineserver -k; wineserver -w 2>/dev/null
  use_wine_prefix "$WINEPREFIX" "$locale"
  local i=0 flags=(${held[$cp]}) kept=(${path_kept[$cp]})
  driver snapshot "C:\\before-$cp.txt"
  driver window "C:\\$exe_name"
  for folder in "${unusual[@]}"; do
    local unix=$(unix_path "$folder")
    mkdir -p "$unix"
    cp "$WINEPREFIX/drive_c/$exe_name" "$unix/Quorvane.exe"
    echo "-- $folder"
    if [ "${flags[$i]}" = 1 ]; then
      driver install "$folder\\Quorvane.exe" "$folder"
      driver uninstall "$folder\\Quorvane.exe"
    else
      driver install-refused "$folder\\Quorvane.exe"
    fi
    i=$((i + 1))
  done
  i=0
  for text in "${paths[@]}"; do
    driver roundtrip "C:\\$exe_name" "$text" "${kept[$i]}"
    i=$((i + 1))
  done
  driver uninstall-names-entries "C:\\$exe_name" "${named_entry[$cp]}"
  driver compare "C:\\before-$cp.txt"
  driver lookalike "C:\\$exe_name"
  driver odd-path "C:\\$exe_name"
  driver closed-key "C:\\$exe_name"
}
