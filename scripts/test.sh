#!/usr/bin/env bash
# Sets up the machine, builds both configurations and runs every test: the host tests natively,
# the Windows tests under Wine in a throwaway prefix, and the release package made twice and
# compared. Exits non-zero when a test fails or none ran.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh

echo "== host: portable core against the in-memory registry"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs" --no-tests=error

echo "== host under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs" --target host_tests
ctest --preset sanitize -j "$jobs" --no-tests=error

echo "== fuzzing (libFuzzer): ${QUORVANE_FUZZ_SECONDS:-20} seconds a target"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
for target in removal_fuzz store_read_fuzz run_directory_fuzz; do
  corpus="build/fuzz/corpus/$target"
  mkdir -p "$corpus"
  build/fuzz/$target -max_total_time="${QUORVANE_FUZZ_SECONDS:-20}" -print_final_stats=1 \
    "$corpus" 2>"build/fuzz/$target.log" || { tail -40 "build/fuzz/$target.log"; exit 1; }
  echo "$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "build/fuzz/$target.log")"
done

echo "== win32: cross-compiled, run under Wine against its real registry"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

echo "== release: Quorvane.exe and the zip built again elsewhere give the same bytes; the zip opened"
bash tests/release/check_release.sh

# Windows and message boxes need an X server; without a display, a virtual one. Never the
# user's own prefix: tests write to HKEY_LOCAL_MACHINE.
source scripts/wine-env.sh
use_display
use_wine_prefix "$PWD/build/test-prefix"
ctest --preset win32 --no-tests=error
