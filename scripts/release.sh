#!/usr/bin/env bash
# Builds Quorvane.exe and packs it for Windows users into build/release/Quorvane-<version>-win32.zip:
# the program, 使用说明.txt (the guide, UTF-8 with a byte order mark and CRLF line ends, so that
# Notepad shows it on any Windows) and SHA256SUMS over both. The same sources give the same zip:
# the program carries no time stamp, and every entry has the same order, time and attributes
# wherever it is built. Entries are dated at the commit's time (SOURCE_DATE_EPOCH when set).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

source scripts/build.sh
set_up_once
build_preset win32 Quorvane

# The release is named by the first three parts of the version (VERSION holds all four).
version=$(sed -n '1s/^\([0-9]*\.[0-9]*\.[0-9]*\)\.[0-9]*$/\1/p' VERSION)
[ -n "$version" ] || { echo "release: VERSION holds no version of four numbers" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] || { echo "release: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }

out=build/release
stage=$out/Quorvane-$version-win32
zip=$stage.zip
rm -rf "$stage" "$zip"
mkdir -p "$stage"
cp build/win32/Quorvane.exe "$stage/Quorvane.exe"
{ printf '\xEF\xBB\xBF'; sed 's/\r$//; s/$/\r/' docs/windows-guide.txt; } >"$stage/使用说明.txt"
(cd "$stage" && sha256sum Quorvane.exe 使用说明.txt >SHA256SUMS)

# Python's zipfile rather than zip(1): Debian's zip 3.0 does not mark a UTF-8 name as UTF-8, and
# Windows would then read 使用说明.txt in its OEM code page. No extra fields (no Unix times, no
# owner), one fixed mode, the time as a UTC date.
python3 - "$stage" "$zip" "$epoch" Quorvane.exe 使用说明.txt SHA256SUMS <<'PY'
import sys, time, zipfile

stage, target, epoch, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
date = time.gmtime(epoch)[:6]
with zipfile.ZipFile(target, "w") as archive:
    for name in names:
        entry = zipfile.ZipInfo(name, date)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.create_system = 3  # Unix, so that the mode below is read as one
        entry.external_attr = 0o100644 << 16
        with open(f"{stage}/{name}", "rb") as f:
            archive.writestr(entry, f.read(), compresslevel=9)
PY
echo "release: $here/$zip"
