#!/usr/bin/env bash
# The Windows test pack of the release under Wine, as a publisher runs it on Windows: unpacked
# into a fresh folder, in a prefix of its own, `wine cmd /c run-tests.cmd RESULTS` with CI set.
# Checks its exit code, its summary (0 failed, the Windows-only checks listed as skipped) and
# that the Environment key after the run is byte for byte what it was (`reg export`, not the
# pack's own comparison). Usage: run_pack.sh PACK.zip [WORK-FOLDER]   (prints ok:/FAIL:)
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/wine-env.sh"
end_wine_on_exit
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(realpath -m "${2:-$here/build/pack}")
failed=0 passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

rm -rf "$work"
mkdir -p "$work/pack"
unzip -q "$zip" -d "$work/pack" || { echo "FAIL: unzip $zip"; exit 1; }
unset DISPLAY
use_display || { echo "FAIL: no X display"; exit 1; }
use_wine_prefix --fresh "$work/prefix" zh_CN.UTF-8 || { echo "FAIL: no Wine prefix"; exit 1; }
key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
wine reg export "$key" "$(winepath -w "$work/before.reg")" /y >/dev/null 2>&1

start=$(date +%s)
# The test command has just run the whole suites under Wine: here a few of them prove that the
# pack runs its test programs and keeps their results.
(cd "$work/pack" && CI=1 QUORVANE_PACK_TESTS="${QUORVANE_PACK_TESTS-Guide.*:ActionsContract.*:ActionLock*}" \
   wine cmd /c run-tests.cmd "$(winepath -w "$work/results")") \
  >"$work/run.log" 2>&1
rc=$?
echo "   run-tests.cmd took $(( $(date +%s) - start )) s, exit code $rc; its summary:"
summary=$(tr -d '\r' <"$work/results/summary.txt" 2>/dev/null)
sed 's/^/    /' <<<"$summary"
[ "$rc" -eq 0 ] && ok "run-tests.cmd exits with 0" || fail "run-tests.cmd exits with $rc"
grep -qE '^run-tests: [1-9][0-9]* passed, 0 failed$' <<<"$summary" &&
  ok "the summary says 0 failed" || fail "the summary says: $(head -1 <<<"$summary")"
for what in 'elevation' 'HKCU\Software\Classes merged' 'private-namespace lock' \
            "an unelevated process holding the lock's old name blocks nothing" \
            'Path of 31,000 characters in a new logon' 'started by a \\?\ path' \
            "the label's page in front, below the program's integrity level"; do
  grep -qF "$what: skipped: needs Windows (" <<<"$summary" &&
    ok "listed as skipped: $what" || fail "not listed as skipped: $what"
done
wine reg export "$key" "$(winepath -w "$work/after.reg")" /y >/dev/null 2>&1
[ -s "$work/before.reg" ] && cmp -s "$work/before.reg" "$work/after.reg" &&
  ok "the Environment key is byte for byte what it was (reg export)" ||
  fail "the Environment key changed: diff $work/before.reg $work/after.reg"
echo "pack: $passed passed, $failed failed (logs in $work/results)"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
