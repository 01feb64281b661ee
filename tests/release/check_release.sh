#!/usr/bin/env bash
# Checks the release from the outside. The package is made twice: once here, once from a copy of
# the sources at another path (build/win32-repro), in a fresh build folder, another time zone and
# another umask; Quorvane.exe and the zip must come out byte for byte the same. Then the zip is
# opened: it holds the program, the guide and SHA256SUMS in that order, `sha256sum -c` passes
# inside it, each entry has the mode, the system, the compression and the flags it must have, and
# the guide is the one of the sources as Notepad reads it (byte order mark, CRLF).
# Usage: bash tests/release/check_release.sh   (prints ok:/FAIL: per check; non-zero if any failed)
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"
export LC_ALL=C.UTF-8  # the guide's name in the zip is UTF-8
# The machine is set up once, here (or by the test run that started this check), not by each
# of the two release builds.
source scripts/build.sh
set_up_once

failed=0
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failed=1; }

# Both packages carry the commit's time. The copy has no git history, so it is handed that time
# as SOURCE_DATE_EPOCH, which the linker would also take for a time stamp; the build here does
# not see it, so that a time stamp in the program shows as a difference.
if epoch=$(git log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  first_release=(env -u SOURCE_DATE_EPOCH bash scripts/release.sh)
elif [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
  first_release=(bash scripts/release.sh)
else
  echo "FAIL: not a git checkout: set SOURCE_DATE_EPOCH"
  exit 1
fi

rm -rf build/release
"${first_release[@]}" >build/release.log 2>&1 || { tail -30 build/release.log; echo "FAIL: scripts/release.sh"; exit 1; }
zips=(build/release/Quorvane-*-win32.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { echo "FAIL: no single zip in build/release: ${zips[*]}"; exit 1; }
zip=${zips[0]}
exe=build/win32/Quorvane.exe

repro=build/win32-repro
rm -rf "$repro" "$repro.log"
mkdir -p "$repro"
tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$repro" -xf -
if ! (cd "$repro" && umask 0077 && SOURCE_DATE_EPOCH=$epoch TZ=Asia/Shanghai bash scripts/release.sh) >"$repro.log" 2>&1; then
  tail -30 "$repro.log"
  echo "FAIL: scripts/release.sh in $repro"
  exit 1
fi

# --- the same bytes --------------------------------------------------------------------------
if cmp -s "$exe" "$repro/$exe"; then
  ok "Quorvane.exe from $repro is the same, byte for byte ($(stat -c %s "$exe") bytes)"
else
  fail "Quorvane.exe differs between two builds; first differing bytes (byte number from 1, then each build's byte in octal):"
  cmp -l "$exe" "$repro/$exe" | head -8
  for f in "$exe" "$repro/$exe"; do
    echo "  $f: $(i686-w64-mingw32-objdump -p "$f" | grep -m1 'Time/Date')"
  done
fi
if cmp -s "$zip" "$repro/$zip"; then
  ok "$(basename "$zip") from $repro is the same, byte for byte"
else
  fail "$(basename "$zip") differs between two builds"
fi
# The header's own field, whatever the two links' times were.
pe_header=$(od -An -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
stamp=$(od -An -tu4 -j $((pe_header + 8)) -N 4 "$exe" | tr -d ' ')
[ "$stamp" = 0 ] && ok "the PE header's time stamp is 0" || fail "the PE header's time stamp is $stamp"
for f in "$exe" "$repro/$exe"; do
  leaked=$(strings -a "$f" | grep -F "$here" | head -3)
  if [ -z "$leaked" ]; then
    ok "no path of the build machine in $f"
  else
    fail "$f holds a path of the build machine: $leaked"
  fi
done

# --- the package -----------------------------------------------------------------------------
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
listed=$(unzip -Z1 "$zip" | tr '\n' ' ')
if [ "$listed" = "Quorvane.exe 使用说明.txt SHA256SUMS " ]; then
  ok "the zip holds Quorvane.exe, 使用说明.txt, SHA256SUMS in that order"
else
  fail "the zip holds: $listed"
fi
unzip -q "$zip" -d "$tmp" || fail "unzip $zip"
# Each entry's header against fixed values: two builds that both went wrong alike would still
# agree with each other. The deflate level leaves no mark of its own (Python writes the "normal"
# option bits whatever the level), so each entry's data is compressed again at level 9 and must
# come out the same, byte for byte.
headers=$(python3 - "$zip" <<'PY'
import struct, sys, zipfile, zlib

path = sys.argv[1]
with zipfile.ZipFile(path) as archive, open(path, "rb") as raw:
    for entry in archive.infolist():
        name = entry.filename
        utf8 = 0x800 if not name.isascii() else 0
        facts = [
            ("mode", oct(entry.external_attr >> 16), oct(0o100644)),
            ("DOS attributes", hex(entry.external_attr & 0xFFFF), hex(0)),
            ("made on", entry.create_system, 3),  # Unix, so that the mode is read as one
            ("compression", entry.compress_type, zipfile.ZIP_DEFLATED),
            ("flags", hex(entry.flag_bits), hex(utf8)),  # option bits 1-2 "normal", no descriptor
            ("extra fields", entry.extra.hex() or "none", "none"),
        ]
        raw.seek(entry.header_offset)
        local = raw.read(30)
        signature, _, flags, method = struct.unpack("<IHHH", local[:10])
        name_length, extra_length = struct.unpack("<HH", local[26:30])
        facts += [
            ("local header", hex(signature), hex(0x04034B50)),
            ("local flags", hex(flags), hex(utf8)),
            ("local compression", method, zipfile.ZIP_DEFLATED),
            ("local extra fields", extra_length, 0),
        ]
        raw.seek(entry.header_offset + 30 + name_length + extra_length)
        stored = raw.read(entry.compress_size)
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        again = packer.compress(archive.read(entry)) + packer.flush()
        facts.append(("data compressed at level 9", stored == again, True))
        for what, seen, expected in facts:
            if seen == expected:
                print(f"ok: {name}: {what} {seen}")
            else:
                print(f"FAIL: {name}: {what} {seen}, expected {expected}")
PY
) || fail "the zip's headers could not be read"
facts=$(grep -c '' <<<"$headers")
[ "$facts" -eq 33 ] || fail "the zip's headers gave $facts facts, not 33 (eleven for each entry)"
while IFS= read -r line; do
  case $line in ok:*) ok "${line#ok: }" ;; *) fail "${line#FAIL: }" ;; esac
done <<<"$headers"
if (cd "$tmp" && sha256sum --strict -c SHA256SUMS); then
  ok "sha256sum -c SHA256SUMS passes inside the zip"
else
  fail "sha256sum -c SHA256SUMS fails inside the zip"
fi
summed=$(sed 's/^[0-9a-f]\{64\}  //' "$tmp/SHA256SUMS" | tr '\n' ' ')
[ "$summed" = "Quorvane.exe 使用说明.txt " ] && ok "SHA256SUMS covers Quorvane.exe and 使用说明.txt" ||
  fail "SHA256SUMS covers: $summed"
cmp -s "$tmp/Quorvane.exe" "$exe" && ok "the zip's Quorvane.exe is $exe" ||
  fail "the zip's Quorvane.exe is not $exe"

guide=$tmp/使用说明.txt
if [ "$(head -c 3 "$guide" | od -An -tx1 | tr -d ' ')" = efbbbf ]; then
  ok "使用说明.txt starts with the UTF-8 byte order mark"
else
  fail "使用说明.txt has no UTF-8 byte order mark"
fi
# One mark only: a second one (a guide saved with its own) is a stray character in Notepad.
marks=$(grep -o $'\xEF\xBB\xBF' "$guide" | wc -l)
[ "$marks" -eq 1 ] && ok "使用说明.txt holds one byte order mark" ||
  fail "使用说明.txt holds $marks byte order marks"
line_feeds=$(tr -cd '\n' <"$guide" | wc -c)
returns=$(tr -cd '\r' <"$guide" | wc -c)
crlf_lines=$(grep -c $'\r$' "$guide")
if [ "$line_feeds" -gt 0 ] && [ "$returns" -eq "$line_feeds" ] && [ "$crlf_lines" -eq "$line_feeds" ] &&
   [ "$(tail -c 2 "$guide" | od -An -tx1 | tr -d ' ')" = 0d0a ]; then
  ok "使用说明.txt ends every one of its $line_feeds lines with CRLF"
else
  fail "使用说明.txt: $line_feeds line feeds, $returns carriage returns, $crlf_lines lines ending in CRLF"
fi
if tail -c +4 "$guide" | tr -d '\r' | cmp -s - docs/windows-guide.txt; then
  ok "使用说明.txt is docs/windows-guide.txt"
else
  fail "使用说明.txt is not docs/windows-guide.txt"
fi

if [ $failed -ne 0 ]; then
  echo "check_release: FAILED"
  exit 1
fi
echo "check_release: all checks passed for $zip"
