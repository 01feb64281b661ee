#!/usr/bin/env bash
# Sets up the machine, builds every configuration and runs every test: the host tests natively
# (also under the sanitizers), the fuzz targets, the Windows tests under Wine in throwaway
# prefixes, and the release package made twice and compared. Stages that do not depend on each
# other run at the same time, each to its own log in build/test-logs, shown when it fails; the
# last lines then name what failed and where its whole log is. Exits non-zero when a test fails
# or none ran.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build.sh
set_up_once

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
fuzz_seconds=${QUORVANE_FUZZ_SECONDS:-20}
jobs=${QUORVANE_JOBS:-$(nproc)}

host_stage() {  # the portable core against the in-memory registry
  build_preset host
  ctest --preset host -j "$jobs" --no-tests=error
}

sanitize_stage() {  # the host tests under AddressSanitizer and UndefinedBehaviorSanitizer
  build_preset sanitize host_tests
  ctest --preset sanitize -j "$jobs" --no-tests=error
}

fuzz_stage() {  # libFuzzer, the targets (tests/fuzz/*_fuzz.cpp, as cmake/host.cmake) side by side
  build_preset fuzz
  local file target targets=() pids=() failed=0
  for file in tests/fuzz/*_fuzz.cpp; do
    target=${file##*/}
    targets+=("${target%.cpp}")
  done
  [ ${#targets[@]} -gt 0 ] || { echo "no fuzz target in tests/fuzz"; return 1; }
  for target in "${targets[@]}"; do
    mkdir -p "build/fuzz/corpus/$target"
    build/fuzz/$target -max_total_time="$fuzz_seconds" -print_final_stats=1 \
      "build/fuzz/corpus/$target" 2>"build/fuzz/$target.log" &
    pids+=($!)
  done
  for target in "${targets[@]}"; do
    if wait "${pids[0]}"; then
      echo "$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "build/fuzz/$target.log")"
    else
      echo "$target: FAILED"
      tail -40 "build/fuzz/$target.log"
      failed=1
    fi
    pids=("${pids[@]:1}")
  done
  return $failed
}

win32_tests_stage() {  # under Wine against its real registry
  # Windows and message boxes need an X server; without a display, a virtual one. Never the
  # user's own prefix: tests write to HKEY_LOCAL_MACHINE. The end-to-end rounds make their own.
  source scripts/wine-env.sh
  end_wine_on_exit
  use_display
  use_wine_prefix "$PWD/build/test-prefix"
  local rc=0
  # The Windows tests side by side, and only then the end-to-end rounds, which take every core:
  # a few of these tests open an address through the real desktop shell, which must answer
  # within the program's limit of 5 seconds, and under the rounds' load it may not. Both mostly
  # wait on Wine: two at a time for each job.
  ctest --preset win32 -j $((jobs * 2)) -E '^end_to_end$' --no-tests=error || rc=1
  QUORVANE_E2E_JOBS=${QUORVANE_E2E_JOBS:-$((jobs * 2))} \
    ctest --preset win32 -R '^end_to_end$' --no-tests=error || rc=1
  grep -h '^round ' build/win32/e2e-logs/*.log 2>/dev/null || true  # the rounds' tallies
  return $rc
}

release_stage() {  # the release and its check; the CI workflow linted, its files the release's
  bash tests/workflow/lint.sh
  bash tests/release/check_release.sh
  bash tests/workflow/check_names.sh  # against the release just made
}

declare -A stage_of=() started=()
failed_stages=()
start_stage() {  # start_stage [--behind] <name> <command...>
  local behind=""
  if [ "$1" = --behind ]; then behind=1; shift; fi
  local name=$1
  shift
  started[$name]=$(date +%s)
  # The time it ends is taken there: a stage may end long before it is waited for. A stage
  # --behind yields the cores to the others (nice 10): the Windows build and its tests come
  # first, the rest of the run waits for them.
  (if [ -n "$behind" ]; then renice -n 10 -p "$BASHPID" >/dev/null; fi
   set +e; (set -e; "$@"); rc=$?; date +%s >"$logs/$name.end"; exit $rc) \
    >"$logs/$name.log" 2>&1 </dev/null &
  stage_of[$!]=$name
  echo "== $name: started (log $logs/$name.log)"
}
# Waits for the next stage to end (or for the stage named), and says how it went.
end_stage() {  # end_stage [<name>]
  local pid rc name
  if [ $# -eq 1 ]; then
    for pid in "${!stage_of[@]}"; do [ "${stage_of[$pid]}" = "$1" ] && break; done
    wait "$pid" && rc=0 || rc=$?
  else
    wait -n -p pid "${!stage_of[@]}" && rc=0 || rc=$?
  fi
  name=${stage_of[$pid]}
  unset "stage_of[$pid]"
  local seconds=$(( $(cat "$logs/$name.end" 2>/dev/null || date +%s) - started[$name] ))
  if [ "$rc" -eq 0 ]; then
    echo "== $name: passed in $seconds s"
    grep -E 'tests passed|_fuzz: Done|^check_release:|Test +#[0-9]+: [a-z0-9_]+ \.|^round |^pack:|^ +run-tests|names checked' \
      "$logs/$name.log" | sed 's/^/   /' || true
  else
    echo "== $name: FAILED (exit code $rc, after $seconds s); its log, $logs/$name.log:"
    cat "$logs/$name.log"
    failed_stages+=("$name")
  fi
  return 0
}

start_stage win32-build build_preset win32
start_stage --behind host host_stage
start_stage --behind sanitize sanitize_stage
start_stage --behind fuzz fuzz_stage
end_stage win32-build
if [ ${#failed_stages[@]} -eq 0 ]; then
  # The release check builds the release in another folder and finds build/win32 up to date.
  start_stage --behind release release_stage
  start_stage win32-tests win32_tests_stage
fi
while [ ${#stage_of[@]} -gt 0 ]; do end_stage; done
# Every name the two READMEs give (files, tests, driver steps, rounds) against what was just
# built: a few seconds, once both builds are there.
if [ -n "${started[win32-tests]:-}" ]; then
  start_stage readme bash tests/readme/check_names.sh
  end_stage readme
fi
# The release's Windows test pack under Wine, as a publisher runs it on Windows. Alone, after the
# rest: its desktop-shell tests must answer within the program's 5-second limit, which the
# rounds' load can break.
if [ -n "${started[release]:-}" ] && [[ " ${failed_stages[*]} " != *" release "* ]]; then
  start_stage pack bash tests/pack/run_pack.sh build/release/Quorvane-*-windows-tests.zip
  end_stage pack
fi

# The Windows tests' prefixes and the template prefixes they were copied from go (the rounds
# delete their own as they pass); QUORVANE_KEEP_PREFIXES=1 keeps them for a look.
if [ "${QUORVANE_KEEP_PREFIXES:-}" != 1 ]; then
  for prefix in build/test-prefix build/test-prefix-* build/pack/prefix build/prefix-templates/*/; do
    [ -d "$prefix" ] || continue
    WINEPREFIX=$PWD/${prefix%/} wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
  done
fi
echo "== disk: $(du -sh build | cut -f1) left in build"

# What failed, at the end where it is seen: from each failed stage's log, every test that
# failed with the first lines of its failure, every failed check of a round, and where the
# whole logs are.
report_failures() {  # report_failures <stage>
  local log=$logs/$1.log round found
  echo "== $1 failed; its whole log: $log"
  found=$(
    # GoogleTest: a test's first failure, up to six lines, shown with its name once it ends.
    awk '{ sub(/\r$/, "") }  # the Windows programs end their lines with CR LF
         /^\[ RUN      \] / { n = 0; next }
         /^\[  FAILED  \] .*\([0-9]+ ms\)$/ {
           print "   " $0
           for (i = 1; i < n; i++) print "       " first[i]
           n = 0
           next
         }
         n == 0 && /: Failure$|^\[  DEATH   \] |ERROR: AddressSanitizer|runtime error:/ { n = 1 }
         n > 0 && n <= 6 { first[n++] = $0 }' "$log"
    # ctest: the tests it says failed (one that crashed or ran out of time shows no line above).
    sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' |
      sed 's/^[[:space:]]*/   ctest: /'
    # The end-to-end rounds: each failed round's failed checks, and its own log.
    for round in $(sed -n 's/^==== round \([^ ]*\): FAILED.*/\1/p' "$log"); do
      echo "   round $round failed (its log: build/win32/e2e-logs/$round.log):"
      grep -m 20 '^FAIL: ' "build/win32/e2e-logs/$round.log" 2>/dev/null | sed 's/^/       /'
    done
    # The fuzz targets, each with its own log.
    sed -n 's/^\([a-z0-9_]*_fuzz\): FAILED$/   \1 failed (its log: build\/fuzz\/\1.log)/p' "$log"
  )
  if [ -n "$found" ]; then
    echo "$found"
  else
    tail -n 15 "$log" | sed 's/^/   /'  # no test named: the stage's own end (a build, a check)
  fi
}

if [ ${#failed_stages[@]} -gt 0 ]; then
  for stage in "${failed_stages[@]}"; do report_failures "$stage"; done
  echo "test: FAILED: ${failed_stages[*]}"
  exit 1
fi
echo "test: every stage passed"
