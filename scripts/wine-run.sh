#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's throwaway prefix (or the WINEPREFIX given).
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export LC_ALL=${QUORVANE_LOCALE:-zh_CN.UTF-8}
exec wine "$@"
