#!/usr/bin/env bash
# Checks a built Quorvane.exe from the outside: what kind of PE it is, which DLLs it needs at
# load time, and the manifest, icon and version resources that Explorer and the loader read,
# against the version in the file VERSION. The checks are tests/e2e/check_executable.py.
# Usage: check_executable.sh path/to/Quorvane.exe   (prints ok:/FAIL: per check; non-zero if any failed)
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)

if [ $# -ne 1 ]; then
  echo "usage: $0 Quorvane.exe" >&2
  exit 2
fi
exe=$1
for tool in i686-w64-mingw32-objdump wrestool icotool python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (bash scripts/setup.sh installs it)"; exit 2; }
done
[ -f "$exe" ] || { echo "FAIL: no such file: $exe"; exit 2; }
exec python3 "$here/tests/e2e/check_executable.py" "$exe" "$(head -1 "$here/VERSION")"
