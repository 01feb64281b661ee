# shellcheck shell=bash
# Sourced by every script that runs Wine: the one way to choose a Wine prefix and a display.
#
#   use_wine_prefix [--fresh] [--win64] PREFIX [LOCALE]
#       exports WINEPREFIX=PREFIX, LC_ALL=LOCALE (default: $QUORVANE_LOCALE, else zh_CN.UTF-8,
#       which gives the ANSI code page 936; kept in QUORVANE_LOCALE for the scripts this one
#       starts), WINEARCH (win32, or win64 with --win64; never taken from the caller, as Wine
#       makes a 64-bit prefix by default once its 64-bit loader is installed) and WINEDEBUG
#       (-all unless set); creates the prefix once, or afresh with --fresh.
#   use_display
#       makes DISPLAY name a running X server, starting Xvfb on a free display when there is none.
#
# One exit trap ends the processes of every prefix used here and the Xvfb started here.

_wine_env_prefixes=()
_wine_env_xvfb=""

_wine_env_end() {
  local prefix
  for prefix in "${_wine_env_prefixes[@]}"; do
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  if [ -n "$_wine_env_xvfb" ]; then kill "$_wine_env_xvfb" 2>/dev/null || true; fi
}
trap _wine_env_end EXIT

use_wine_prefix() {
  local fresh="" arch=win32
  if [ "${1:-}" = --fresh ]; then fresh=1; shift; fi
  if [ "${1:-}" = --win64 ]; then arch=win64; shift; fi
  export WINEPREFIX=$1
  export WINEARCH=$arch
  export QUORVANE_LOCALE=${2:-${QUORVANE_LOCALE:-zh_CN.UTF-8}}
  export LC_ALL=$QUORVANE_LOCALE
  export WINEDEBUG=${WINEDEBUG:--all}
  _wine_env_prefixes+=("$WINEPREFIX")
  if [ -n "$fresh" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating the Wine prefix $WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  if ! grep -qx "#arch=$arch" "$WINEPREFIX/system.reg"; then
    echo "the Wine prefix $WINEPREFIX is not the $arch one asked for (remove it, or name another):" \
      "$(grep -m1 '^#arch=' "$WINEPREFIX/system.reg")" >&2
    return 1
  fi
}

use_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 140); do
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    _wine_env_xvfb=$!
    export DISPLAY=":$n"
    # Another suite may have taken the same number a moment earlier: then this Xvfb ends, and
    # the server that answers is the other one. The lock file names the server that holds it.
    for _ in $(seq 50); do
      kill -0 "$_wine_env_xvfb" 2>/dev/null || break
      if xdpyinfo >/dev/null 2>&1; then
        [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$_wine_env_xvfb" ] && return 0
        break
      fi
      sleep 0.1
    done
    kill "$_wine_env_xvfb" 2>/dev/null
    _wine_env_xvfb=""
  done
  echo "could not start Xvfb" >&2
  return 1
}
