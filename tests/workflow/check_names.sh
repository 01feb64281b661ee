#!/usr/bin/env bash
# Checks that each file the workflow takes from the build is one the release made: every zip it
# names (as build/release/NAME, or by its name alone where a Windows job unpacks it) is in
# build/release, and every .cmd it runs is at the top of a zip there. In a name, an expression
# ${{ ... }} (the version, which the jobs read from VERSION) stands for any text.
# Run it after tests/release/check_release.sh, which empties build/release and makes the release:
# build/release then holds what scripts/release.sh made in this run and nothing else.
# Usage: bash tests/workflow/check_names.sh [WORKFLOW]
#   Without WORKFLOW it checks .github/workflows/windows.yml, then copies of it that each name
#   one file the build does not make: each copy must fail, naming that file.
set -uo pipefail
cd "$(dirname "$0")/../.."
release=build/release

check() {  # check <workflow>: prints ok:/FAIL: per name; non-zero if any failed
  local workflow=$1 failed=0 name made tops zips=() commands=()
  # Comments dropped, expressions made wildcards, then the names taken out.
  local text
  text=$(sed -e 's/^[[:space:]]*#.*//' -e 's/\${{[^}]*}}/*/g' "$workflow")
  mapfile -t zips < <(grep -oE '[A-Za-z0-9_.*-]+\.zip' <<<"$text" | sort -u)
  mapfile -t commands < <(grep -oE '[A-Za-z0-9_.*-]+\.cmd' <<<"$text" | sort -u)
  [ ${#zips[@]} -gt 0 ] || { echo "FAIL: $workflow names no zip"; failed=1; }
  [ ${#commands[@]} -gt 0 ] || { echo "FAIL: $workflow runs no .cmd"; failed=1; }
  for name in "${zips[@]}"; do
    made=$(compgen -G "$release/$name" | paste -sd' ')
    if [ -n "$made" ]; then
      echo "ok: $name is made by the release ($made)"
    else
      echo "FAIL: $name is not made by the release; $release holds: $(ls "$release" | paste -sd' ')"
      failed=1
    fi
  done
  # The top entries of every zip the release made.
  tops=$(for zip in "$release"/*.zip; do [ -f "$zip" ] && unzip -Z1 "$zip" | grep -v /; done)
  for name in "${commands[@]}"; do
    if grep -qxF "$name" <<<"$tops"; then
      echo "ok: $name is at the top of a zip the release made"
    else
      echo "FAIL: $name is at the top of no zip in $release"
      failed=1
    fi
  done
  return $failed
}

if [ $# -gt 0 ]; then
  check "$1"
  exit
fi
workflow=.github/workflows/windows.yml
check "$workflow"
failed=$?
# The check must fail for a name the build does not make, and say which.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
while IFS='|' read -r from to wrong; do
  sed "s/$from/$to/g" "$workflow" >"$tmp/doctored.yml"
  if check "$tmp/doctored.yml" >"$tmp/doctored.log"; then
    echo "FAIL: a copy naming $wrong passed the check"
    failed=1
  elif grep -qF "FAIL: $wrong " "$tmp/doctored.log"; then
    echo "ok: a copy naming $wrong fails: $(grep -F "FAIL: $wrong " "$tmp/doctored.log")"
  else
    echo "FAIL: a copy naming $wrong failed without naming it: $(cat "$tmp/doctored.log")"
    failed=1
  fi
done <<'EOF_CASES'
-win32\.zip|-win64.zip|Quorvane-*-win64.zip
run-tests\.cmd|run-test.cmd|run-test.cmd
EOF_CASES
if [ $failed -ne 0 ]; then
  echo "check_names: FAILED"
  exit 1
fi
echo "check_names: every file $workflow takes from the build is made by the release"
