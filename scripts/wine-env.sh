# shellcheck shell=bash
# Sourced by every script that runs Wine: the one way to choose a Wine prefix and a display.
#
#   use_wine_prefix [--fresh] [--win64] PREFIX [LOCALE]
#       exports WINEPREFIX=PREFIX, LC_ALL=LOCALE (default: $QUORVANE_LOCALE, else zh_CN.UTF-8,
#       which gives the ANSI code page 936; kept in QUORVANE_LOCALE for the scripts this one
#       starts), WINEARCH (win32, or win64 with --win64; never taken from the caller, as Wine
#       makes a 64-bit prefix by default once its 64-bit loader is installed), WINEDEBUG
#       (-all unless set) and QUORVANE_PREFIX_TEMPLATES (below); creates the prefix once, or
#       afresh with --fresh: as a copy of a booted prefix of its architecture kept in
#       QUORVANE_PREFIX_TEMPLATES (build/prefix-templates unless set; empty: a wineboot of its
#       own), which is booted the first time it is needed, once however many ask at the same
#       time. The copy shares the template's programs and libraries (hard links: Wine never
#       writes them) and has its own registry and every other file, about 10 MB, where a
#       wineboot takes 10 to 15 s and 590 MB.
#   use_display
#       makes DISPLAY name a running X server, starting Xvfb when there is none on the first free
#       display of QUORVANE_DISPLAYS (FIRST-LAST, 90-140 unless set).
#   end_wine_on_exit
#       adds to the caller's exit trap (keeping what it held) the end of the processes of every
#       prefix used here and of the Xvfb started here. Nothing ends them otherwise.
#
# Sourcing defines these functions and variables named _wine_env_*; it exports nothing and
# installs no trap.

_wine_env_prefixes=()
_wine_env_xvfb=""
_wine_env_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

_wine_env_end() {
  local prefix
  for prefix in "${_wine_env_prefixes[@]}"; do
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  if [ -n "$_wine_env_xvfb" ]; then kill "$_wine_env_xvfb" 2>/dev/null || true; fi
}

end_wine_on_exit() {
  # trap -p prints the trap as a command that sets it again: its third word is the action.
  local previous
  previous=$(trap -p EXIT)
  eval "set -- $previous"
  trap "_wine_env_end${3:+; $3}" EXIT
}

use_wine_prefix() {
  local fresh="" arch=win32
  if [ "${1:-}" = --fresh ]; then fresh=1; shift; fi
  if [ "${1:-}" = --win64 ]; then arch=win64; shift; fi
  export WINEPREFIX=$1
  export WINEARCH=$arch
  export QUORVANE_LOCALE=${2:-${QUORVANE_LOCALE:-zh_CN.UTF-8}}
  export LC_ALL=$QUORVANE_LOCALE
  export WINEDEBUG=${WINEDEBUG:--all}
  export QUORVANE_PREFIX_TEMPLATES=${QUORVANE_PREFIX_TEMPLATES-$_wine_env_root/build/prefix-templates}
  _wine_env_prefixes+=("$WINEPREFIX")
  if [ -n "$fresh" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ -n "$QUORVANE_PREFIX_TEMPLATES" ]; then
      echo "creating the Wine prefix $WINEPREFIX (a copy of $QUORVANE_PREFIX_TEMPLATES/$arch)"
      _wine_env_template "$arch" && _wine_env_copy "$QUORVANE_PREFIX_TEMPLATES/$arch" "$WINEPREFIX" ||
        { echo "could not copy the $arch template prefix" >&2; return 1; }
    else
      echo "creating the Wine prefix $WINEPREFIX"
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  fi
  if ! grep -qx "#arch=$arch" "$WINEPREFIX/system.reg"; then
    echo "the Wine prefix $WINEPREFIX is not the $arch one asked for (remove it, or name another):" \
      "$(grep -m1 '^#arch=' "$WINEPREFIX/system.reg")" >&2
    return 1
  fi
}

# Boots the template prefix of an architecture unless it is there; one boot at a time.
_wine_env_template() {  # _wine_env_template ARCH
  local template=$QUORVANE_PREFIX_TEMPLATES/$1
  mkdir -p "$QUORVANE_PREFIX_TEMPLATES"
  (
    flock 9
    if [ ! -f "$template/.booted" ]; then
      rm -rf "$template"
      echo "booting the template prefix $template"
      WINEPREFIX=$template WINEARCH=$1 wineboot -i >/dev/null 2>&1
      WINEPREFIX=$template wineserver -w
      grep -qx "#arch=$1" "$template/system.reg" && touch "$template/.booted"
    fi
  ) 9>"$QUORVANE_PREFIX_TEMPLATES/$1.lock"
  [ -f "$template/.booted" ]
}

# A copy of a prefix: its programs and libraries hard-linked, every other file its own.
_wine_env_copy() {  # _wine_env_copy TEMPLATE PREFIX
  rm -rf "$2"
  cp -al "$1" "$2" || return 1
  rm -f "$2/.booted"
  find "$2" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.sys' -o -iname '*.drv' \
    -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.tlb' \
    -o -iname '*.com' -o -iname '*.nls' -o -iname '*.ttf' -o -iname '*.ds' -o -iname '*.mui' \) \
    -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f" || exit 1; done' sh {} +
}

use_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n range=${QUORVANE_DISPLAYS:-90-140}
  if ! [[ $range =~ ^[0-9]+-[0-9]+$ ]]; then
    echo "QUORVANE_DISPLAYS is FIRST-LAST, such as 90-140, not '$range'" >&2
    return 1
  fi
  for n in $(seq "${range%-*}" "${range#*-}"); do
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
  echo "could not start Xvfb on a free display of $range" >&2
  return 1
}
