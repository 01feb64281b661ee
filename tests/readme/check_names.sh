#!/usr/bin/env bash
# Checks that every file, test program, test, driver step, round, setting and section that
# README.md and tests/README.md name exists (tests/readme/check_names.py says how each kind is
# found), then that a made-up name of each kind fails. The tests are those the test programs
# list: build/host/host_tests natively, the Windows ones under Wine in build/test-prefix; build
# both presets first (the test command runs this once they are built).
# Usage: bash tests/readme/check_names.sh   (prints FAIL: per missing name; non-zero if any)
set -uo pipefail
cd "$(dirname "$0")/../.."
lists=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-readme-names.XXXXXX")
trap 'rm -rf "$lists"' EXIT
source scripts/wine-env.sh
end_wine_on_exit

# Lists the tests of one program into $lists/NAME; says so and fails when it lists none.
list_tests() {  # list_tests <name> <command...>
  local name=$1
  shift
  "$@" --gtest_list_tests >"$lists/$name" 2>/dev/null
  if ! grep -q '^  ' "$lists/$name"; then
    echo "FAIL: $name listed no tests (is it built?)"
    return 1
  fi
}

failed=0
list_tests host_tests build/host/host_tests || failed=1
use_display >/dev/null || { echo "FAIL: no X display for Wine"; exit 1; }
use_wine_prefix "$PWD/build/test-prefix" >/dev/null
for program in win32_tests win32_utf8_tests; do
  list_tests "$program" wine "build/win32/$program.exe" || failed=1
done
[ "$failed" -eq 0 ] || exit 1

python3 tests/readme/check_names.py "$lists"/* -- README.md tests/README.md || failed=1
python3 tests/readme/check_names.py --self-test "$lists"/* -- README.md tests/README.md || failed=1
exit $failed
