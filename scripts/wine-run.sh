#!/usr/bin/env bash
# ctest's emulator: runs a Windows program under Wine in the test prefix (or the WINEPREFIX
# given), with the locale the calling script chose.
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/wine-env.sh"
end_wine_on_exit
use_wine_prefix "${WINEPREFIX:-$here/build/test-prefix}" || exit 1
exec wine "$@"
