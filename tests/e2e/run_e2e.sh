#!/usr/bin/env bash
# End to end: Quorvane.exe under Wine and Xvfb, driven as a person would. Each round
# (tests/e2e/round_NAME.sh) has a fresh Wine prefix (a copy of a booted one, scripts/wine-env.sh)
# and an X display of its own, so the rounds run side by side, two a core (they mostly wait on
# Wine): QUORVANE_E2E_JOBS at a time, twice QUORVANE_JOBS (or the cores) unless set. Each
# round's output is shown in one block when it ends, then the total. A round fails when it exits
# non-zero (tests/e2e/lib.sh: a check failed, none of its own or its driver steps' ran, or it
# ended before e2e_end), or its output holds a "FAIL: ..." line or no "ok: ..." line; the suite
# fails when a round did.
# A passed round's prefix and folders (BUILD/e2e-NAME-*) are deleted as it ends, a failed round's
# kept beside its log; QUORVANE_KEEP_PREFIXES=1 keeps them all.
# Usage: run_e2e.sh BUILD [ROUND...]   e.g. run_e2e.sh build/win32 install cp936
#        (each round also runs alone: bash tests/e2e/round_install.sh build/win32)
set -uo pipefail
build=$(cd "$1" && pwd)
shift
dir=$(cd "$(dirname "$0")" && pwd)

rounds=("$@")
if [ ${#rounds[@]} -eq 0 ]; then
  # The longest first (as measured on two cores and on sixteen), so that none of them starts
  # last and sets the end; then the rest, by name.
  rounds=(cp65001 cp1252 cp936 folders copies edges writer win64)
  for file in "$dir"/round_*.sh; do
    [ -e "$file" ] || continue
    name=${file##*/round_}
    name=${name%.sh}
    [[ " ${rounds[*]} " == *" $name "* ]] || rounds+=("$name")
  done
fi
[ ${#rounds[@]} -gt 0 ] || { echo "FAIL: no round in $dir"; exit 1; }
for name in "${rounds[@]}"; do
  [ -f "$dir/round_$name.sh" ] || { echo "FAIL: no round $name ($dir/round_$name.sh)"; exit 1; }
done

logs=$build/e2e-logs
rm -rf "$logs"
mkdir -p "$logs"
jobs=${QUORVANE_E2E_JOBS:-$(( ${QUORVANE_JOBS:-$(nproc)} * 2 ))}
echo "end to end: ${#rounds[@]} rounds (${rounds[*]}), $jobs at a time; logs in $logs"

declare -A name_of=() started=()
failed_rounds=()
running=0
stop_rounds() {
  local pid
  for pid in "${!name_of[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  wait
}
trap 'stop_rounds; exit 1' INT TERM

# Shows the block of the round that ended.
round_ended() {  # round_ended <pid> <exit code>
  local name=${name_of[$1]} rc=$2
  unset "name_of[$1]"
  running=$((running - 1))
  local seconds=$(( $(date +%s) - started[$name] ))
  echo "==== round $name ($seconds s) ===="
  cat "$logs/$name.log"
  if [ "$rc" -ne 0 ]; then
    echo "==== round $name: FAILED (exit code $rc)"
    failed_rounds+=("$name")
  elif grep -q '^FAIL: ' "$logs/$name.log"; then  # as the total below counts them
    echo "==== round $name: FAILED (a check failed)"
    failed_rounds+=("$name")
  elif ! grep -q '^ok: ' "$logs/$name.log"; then
    echo "==== round $name: FAILED (no check passed)"
    failed_rounds+=("$name")
  else
    echo "==== round $name: passed"
    [ "${QUORVANE_KEEP_PREFIXES:-}" = 1 ] || rm -rf "$build/e2e-$name"-*
  fi
}

for name in "${rounds[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n -p pid "${!name_of[@]}"
    round_ended "$pid" $?
  fi
  started[$name]=$(date +%s)
  bash "$dir/round_$name.sh" "$build" >"$logs/$name.log" 2>&1 </dev/null &
  name_of[$!]=$name
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n -p pid "${!name_of[@]}"
  round_ended "$pid" $?
done

passed=$(cat "$logs"/*.log | grep -c '^ok: ')
failed=$(cat "$logs"/*.log | grep -c '^FAIL: ')
echo "end to end: $passed passed, $failed failed, in ${#rounds[@]} rounds" \
  "(${#failed_rounds[@]} failed${failed_rounds[*]:+: ${failed_rounds[*]}})"
[ ${#failed_rounds[@]} -eq 0 ] && [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
