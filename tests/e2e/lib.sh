# shellcheck shell=bash
# Sourced by every tests/e2e/round_*.sh. A round runs in a Wine prefix and on an X display of its
# own, so rounds run side by side (tests/e2e/run_e2e.sh); it prints "ok: ..." or "FAIL: ..." per
# check and ends with a tally, non-zero when a check failed, when none of its own ran (its `check`s
# and its driver steps' checks; the set-up's are none), or when the round ended before e2e_end.
#
#   e2e_begin NAME BUILD [--win64] [LOCALE]
#       a fresh prefix BUILD/e2e-NAME-prefix (32-bit unless --win64; LOCALE as use_wine_prefix
#       takes it), a display of the round's own; sets build and round
#   unix_path 'C:\FOLDER'  the Unix path of a folder on the prefix's drive C:
#   sample_jdk [FOLDER]     a JDK folder with Quorvane.exe and a java.exe that prints
#                           QUORVANE-PROBE; sets jdk (Windows) and jdk_unix
#   drive_q                 a drive Q: whose root holds Quorvane.exe
#   register_browser        a browser for http and .htm that records how it was started
#   driver MODE ARGS...     the driver (tests/e2e/driver.cpp); its failures count
#   check WHAT COMMAND...   one check of the round's own
#   after_restart COMMAND [LOADER]
#                           COMMAND in a new cmd after a restart of the prefix; LOADER wine
#                           (the default) starts the 32-bit cmd, wine64 the 64-bit one
#   e2e_end                 the tally, and the round's exit code
# At the round's exit its prefix's processes and its Xvfb end (end_wine_on_exit).
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env.sh"
end_wine_on_exit

# A round that exits before e2e_end (an exit of its own, a step that ends the script) would end
# with the exit code of whatever ran last, and checks it never reached would count for nothing.
_e2e_ended=""
_e2e_fail_unended() {
  [ -z "$_e2e_ended" ] || return 0
  echo "FAIL: round ${round:-?} ended before e2e_end"
  rm -f "${_e2e_log:-}"
  exit 1
}
_e2e_trap_unended() {
  local previous
  previous=$(trap -p EXIT)
  eval "set -- $previous"
  # Last, as an exit here ends the trap: the prefix's processes and Xvfb end first.
  trap "${3:+$3; }_e2e_fail_unended" EXIT
}
_e2e_trap_unended

e2e_begin() {
  round=$1
  build=$(cd "$2" && pwd)
  shift 2
  local arch=()
  if [ "${1:-}" = --win64 ]; then arch=(--win64); shift; fi
  _e2e_log=$(mktemp)
  echo "== round $round"
  # A display of the round's own, even when the caller has one: focus and the foreground window
  # belong to the display, and another round's windows must not take them.
  unset DISPLAY
  use_display || { echo "FAIL: no X display for round $round"; exit 1; }
  use_wine_prefix --fresh "${arch[@]}" "$build/e2e-$round-prefix" "${1:-}" ||
    { echo "FAIL: no Wine prefix for round $round"; exit 1; }
  # use_wine_prefix has made sure of the prefix's architecture: that is the round's ground, not
  # one of its checks, which alone count in its tally.
  echo "   display $DISPLAY, prefix $WINEPREFIX ($WINEARCH), LC_ALL=$LC_ALL"
  # The code page in which cmd writes (its OEM code page), for after_restart.
  case $QUORVANE_LOCALE in
    zh_CN*) cmd_charset=GBK ;;
    ja_JP*) cmd_charset=CP932 ;;
    ko_KR*) cmd_charset=CP949 ;;
    zh_TW*) cmd_charset=CP950 ;;
    *) cmd_charset=CP437 ;;
  esac
}

unix_path() {  # unix_path 'C:\a\b': where drive C: of the prefix keeps it
  local unix="$WINEPREFIX/drive_c/${1:3}"
  echo "${unix//\\//}"
}

sample_jdk() {  # A sample JDK whose path holds spaces and characters of the code page.
  jdk=${1:-'C:\Program Files\测试 JDK 1.8'}
  jdk_unix=$(unix_path "$jdk")
  mkdir -p "$jdk_unix/bin"
  cp "$build/Quorvane.exe" "$jdk_unix/"
  cp "$build/probe_program.exe" "$jdk_unix/bin/java.exe"
}

drive_q() {  # The program at the root of a drive letter mapped for the test.
  local root="$build/e2e-$round-root"
  rm -rf "$root"
  mkdir -p "$root"
  cp "$build/Quorvane.exe" "$root/"
  ln -sfn "$root" "$WINEPREFIX/dosdevices/q:"
}

# A browser registered for web addresses and .htm pages, which records how it was started
# (instead of Wine's own, which would hand the address to the machine's browser).
browser_command='"C:\browser\browser.exe" "%1"'
browser_record='C:\browser\browser.exe.txt'
register_browser() {
  mkdir -p "$WINEPREFIX/drive_c/browser"
  cp "$build/probe_program.exe" "$WINEPREFIX/drive_c/browser/browser.exe"
  wine reg add 'HKCR\http\shell\open\command' /ve /d "$browser_command" /f >/dev/null
  wine reg add 'HKCR\.htm' /ve /d QuorvaneTestPage /f >/dev/null
  wine reg add 'HKCR\QuorvaneTestPage\shell\open\command' /ve /d "$browser_command" /f >/dev/null
}

driver() {
  # The driver reports in UTF-8, whatever the code page.
  wine "$build/e2e_driver.exe" "$@" 2>/dev/null | tee -a "$_e2e_log"
  # The driver's exit code is its number of failures; a crash or a refused start counts too.
  local rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || echo "FAIL: driver $1 ended with $rc" | tee -a "$_e2e_log"
}

check() {  # check <description> <condition command...>
  local what=$1; shift
  if "$@"; then echo "ok: $what" | tee -a "$_e2e_log"; else echo "FAIL: $what" | tee -a "$_e2e_log"; fi
}

# The 64-bit loader, for 64-bit programs in a 64-bit prefix (Debian's wine starts the 32-bit one,
# and puts this one outside the PATH).
wine64() { /usr/lib/wine/wine64 "$@"; }

# Runs cmd in a new process after the prefix was stopped, as after a restart of the system.
after_restart() {
  wineserver -k; wineserver -w 2>/dev/null
  ${2:-wine} cmd /c "$1" 2>/dev/null | iconv -f "$cmd_charset" -t UTF-8 | tr -d '\r'
}

e2e_end() {
  local passed failed
  passed=$(grep -c '^ok: ' "$_e2e_log")
  failed=$(grep -c '^FAIL: ' "$_e2e_log")
  rm -f "$_e2e_log"
  _e2e_ended=1
  if [ "$passed" -eq 0 ]; then
    echo "FAIL: no check of round $round ran"
    failed=$((failed + 1))
  fi
  echo "round $round: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
