#!/usr/bin/env bash
# Sets up the machine, builds both configurations and runs every test: the host tests natively,
# the Windows tests under Wine in a throwaway prefix. Exits non-zero when a test fails or none ran.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh

echo "== host: portable core against the in-memory registry"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs" --no-tests=error

echo "== win32: cross-compiled, run under Wine against its real registry"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

# Never the user's own prefix: tests write to HKEY_LOCAL_MACHINE.
export WINEPREFIX="$PWD/build/test-prefix" WINEDEBUG=-all LC_ALL=zh_CN.UTF-8
# Windows and message boxes need an X server; without a display, a virtual one.
source scripts/xvfb.sh
start_xvfb
trap 'wineserver -k 2>/dev/null || true; [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
ctest --preset win32 --no-tests=error
