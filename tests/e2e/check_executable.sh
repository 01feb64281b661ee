#!/usr/bin/env bash
# Checks a built Quorvane.exe from the outside: what kind of PE it is, which DLLs it needs at
# load time, and the manifest, icon and version resources that Explorer and the loader read.
# Usage: check_executable.sh path/to/Quorvane.exe   (prints ok:/FAIL: per check; non-zero if any failed)
set -uo pipefail
# Tool output is matched in English; the tests run in a Chinese locale.
export LC_ALL=C

if [ $# -ne 1 ]; then
  echo "usage: $0 Quorvane.exe" >&2
  exit 2
fi
exe=$1
objdump=i686-w64-mingw32-objdump

for tool in "$objdump" wrestool icotool python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (bash scripts/setup.sh installs it)"; exit 2; }
done
[ -f "$exe" ] || { echo "FAIL: no such file: $exe"; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failed=1; }

# --- PE kind ---------------------------------------------------------------------------------
# Read whole before matching: with pipefail, a grep that stops early fails the pipe.
file_header=$("$objdump" -f "$exe" 2>&1)
if grep -q 'file format pei-i386' <<<"$file_header"; then
  ok "PE32 for i386"
else
  fail "not a PE32 i386 image: $(grep -m1 'file format' <<<"$file_header")"
fi

"$objdump" -p "$exe" >"$tmp/headers" 2>/dev/null
if grep -qP '^Subsystem\t\t00000002' "$tmp/headers"; then
  ok "subsystem Windows GUI"
else
  fail "subsystem is not Windows GUI: $(grep -m1 '^Subsystem' "$tmp/headers")"
fi

# --- imports: only DLLs every Windows has, so the program runs copied alone into a JDK folder, and
# only those the system always takes from its own directory: they are loaded before the program
# can restrict the search, and another library of the same name beside it must not be taken.
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' "$tmp/headers")
echo "imported libraries: ${dlls[*]:-none}"
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll "
bad=()
has_kernel32=0
for dll in "${dlls[@]}"; do
  lower=${dll,,}
  [ "$lower" = kernel32.dll ] && has_kernel32=1
  [[ $allowed == *" $lower "* ]] || bad+=("$dll")
done
if [ $has_kernel32 -eq 0 ]; then
  fail "no import of KERNEL32.dll found (imports read: ${dlls[*]:-none})"
elif [ ${#bad[@]} -eq 0 ]; then
  ok "imports only kernel32, user32, gdi32, advapi32, msvcrt: ${dlls[*]}"
else
  fail "imports libraries other than kernel32, user32, gdi32, advapi32, msvcrt: ${bad[*]}"
fi

# --- resources ---------------------------------------------------------------------------------
wrestool -l "$exe" >"$tmp/list" 2>/dev/null

# Manifest: asks for elevation and nothing else (no themed controls, no DPI or OS claims).
if grep -q -- "^--type=24 --name=1 " "$tmp/list" &&
   wrestool -x --raw -t 24 -n 1 "$exe" >"$tmp/manifest" 2>/dev/null && [ -s "$tmp/manifest" ]; then
  ok "manifest resource 24/1 present"
  python3 - "$tmp/manifest" <<'PY' || failed=1
import sys
import xml.etree.ElementTree as ET

data = open(sys.argv[1], "rb").read()
bad = 0
def report(good, what):
    global bad
    print(("ok: " if good else "FAIL: ") + what)
    bad += not good

def local(tag):
    return tag.rsplit("}", 1)[-1]

try:
    root = ET.fromstring(data)
except ET.ParseError as e:
    report(False, "manifest is not well-formed XML: %s" % e)
    sys.exit(1)
elements = {}
for el in root.iter():
    elements.setdefault(local(el.tag), []).append(el)

levels = elements.get("requestedExecutionLevel", [])
report(len(levels) == 1 and levels[0].get("level") == "requireAdministrator"
       and levels[0].get("uiAccess") == "false",
       "manifest requestedExecutionLevel level=requireAdministrator uiAccess=false (found %s)"
       % [dict(e.attrib) for e in levels])
ids = [e for e in elements.get("assemblyIdentity", []) if e in list(root)]
report(len(ids) == 1 and ids[0].get("processorArchitecture") == "x86" and ids[0].get("type") == "win32",
       "manifest assemblyIdentity processorArchitecture=x86 type=win32 (found %s)"
       % [dict(e.attrib) for e in ids])
text = data.decode("utf-8", "replace").lower()
for word in ("Microsoft.Windows.Common-Controls", "dpiAware", "dpiAwareness", "supportedOS"):
    report(word.lower() not in text, "manifest does not mention %s" % word)
sys.exit(1 if bad else 0)
PY
else
  fail "no manifest resource (type 24, name 1)"
fi

# Icon: group DEFAULT_ICON, language neutral, one 48x48 32-bpp image.
if grep -q -- "^--type=14 --name='DEFAULT_ICON' --language=0 " "$tmp/list"; then
  ok "group icon DEFAULT_ICON with language 0"
else
  fail "no group icon DEFAULT_ICON with language 0 (group icons: $(grep -- '^--type=14 ' "$tmp/list" | cut -d' ' -f2,3 | tr '\n' ' '))"
fi
if wrestool -x --raw -t 14 -n DEFAULT_ICON "$exe" >"$tmp/group" 2>/dev/null && [ -s "$tmp/group" ]; then
  python3 - "$tmp/group" "$exe" <<'PY' || failed=1
import struct, subprocess, sys

group = open(sys.argv[1], "rb").read()
bad = 0
def report(good, what):
    global bad
    print(("ok: " if good else "FAIL: ") + what)
    bad += not good

reserved, kind, count = struct.unpack_from("<HHH", group, 0)
entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)
           if 6 + 14 * (i + 1) <= len(group)]
report(kind == 1 and count == 1 and len(entries) == 1,
       "group icon holds exactly one image (count %d)" % count)
if entries:
    w, h, colours, _, planes, bits, size, icon_id = entries[0]
    report((w, h, bits) == (48, 48, 32),
           "group icon entry is 48x48 at 32 bpp (found %dx%d at %d bpp)" % (w or 256, h or 256, bits))
    image = subprocess.run(["wrestool", "-x", "--raw", "-t", "3", "-n", str(icon_id), sys.argv[2]],
                           capture_output=True).stdout
    if len(image) < 40:
        report(False, "icon image %d missing" % icon_id)
    else:
        hsize, bw, bh, _, bbits, comp = struct.unpack_from("<IiiHHI", image, 0)
        expected = 40 + 48 * 48 * 4 + 48 * 8  # header, BGRA pixels, AND mask rows of 32 bits
        report((hsize, bw, bh, bbits, comp) == (40, 48, 96, 32, 0) and len(image) >= expected,
               "icon image is a 48x48 32-bpp DIB (header %d, %dx%d, %d bpp, %d bytes)"
               % (hsize, bw, bh, bbits, len(image)))
        alpha = image[40 + 3:40 + 48 * 48 * 4:4]
        report(any(0 < a < 255 for a in alpha) and 0 in alpha and 255 in alpha,
               "icon image has transparent, opaque and part-transparent pixels")
sys.exit(1 if bad else 0)
PY
  wrestool -x -t 14 -n DEFAULT_ICON "$exe" >"$tmp/icon.ico" 2>/dev/null
  listed=$(icotool -l "$tmp/icon.ico" 2>&1)
  if [ "$(printf '%s\n' "$listed" | grep -c -- '^--icon ')" -eq 1 ] &&
     printf '%s\n' "$listed" | grep -q -- '--width=48 --height=48 --bit-depth=32 '; then
    ok "extracted icon lists as one 48x48 32-bit image: $listed"
  else
    fail "extracted icon does not list as one 48x48 32-bit image: $listed"
  fi
else
  fail "cannot extract group icon DEFAULT_ICON"
fi

# Version: fixed part and the Chinese (PRC) Unicode string table.
if grep -q -- "^--type=16 --name=1 " "$tmp/list" &&
   wrestool -x --raw -t 16 -n 1 "$exe" >"$tmp/version" 2>/dev/null && [ -s "$tmp/version" ]; then
  ok "version resource 16/1 present"
  python3 - "$tmp/version" <<'PY' || failed=1
import struct, sys

data = open(sys.argv[1], "rb").read()
bad = 0
def report(good, what):
    global bad
    print(("ok: " if good else "FAIL: ") + what)
    bad += not good

def align(n):
    return (n + 3) & ~3

def node(off):
    """One block of the version tree: (key, type, value bytes, children, end)."""
    length, value_len, kind = struct.unpack_from("<HHH", data, off)
    end = off + length
    pos = off + 6
    key_end = pos
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos:key_end].decode("utf-16-le")
    pos = align(key_end + 2)
    value_bytes = value_len * 2 if kind == 1 else value_len  # text values count UTF-16 units
    value = data[pos:pos + value_bytes]
    pos = align(pos + value_bytes)
    children = []
    while pos < end:
        child = node(pos)
        children.append(child)
        pos = align(child[4])
    return key, kind, value, children, end

try:
    key, _, fixed, blocks, _ = node(0)
except Exception as e:  # a broken tree is a failed check, not a crash
    report(False, "version resource does not parse: %r" % e)
    sys.exit(1)
report(key == "VS_VERSION_INFO", "version root key VS_VERSION_INFO (found %r)" % key)

if len(fixed) >= 52 and struct.unpack_from("<I", fixed, 0)[0] == 0xFEEF04BD:
    (_, _, file_ms, file_ls, prod_ms, prod_ls, mask, flags, os_, ftype, subtype,
     _, _) = struct.unpack_from("<13I", fixed, 0)
    report((file_ms, file_ls) == (0x00010000, 0), "FILEVERSION 1.0.0.0 (found %08X %08X)" % (file_ms, file_ls))
    report((prod_ms, prod_ls) == (0x00010000, 0), "PRODUCTVERSION 1.0.0.0 (found %08X %08X)" % (prod_ms, prod_ls))
    report((mask, flags) == (0x3F, 0), "FILEFLAGSMASK 0x3F, FILEFLAGS 0 (found %#x, %#x)" % (mask, flags))
    report((os_, ftype, subtype) == (4, 1, 0),
           "FILEOS 4, FILETYPE 1, FILESUBTYPE 0 (found %d, %d, %d)" % (os_, ftype, subtype))
else:
    report(False, "no VS_FIXEDFILEINFO with signature 0xFEEF04BD")

children = {b[0]: b for b in blocks}
tables = {t[0].upper(): t for t in children.get("StringFileInfo", (0, 0, 0, []))[3]}
table = tables.get("080404B0")
report(table is not None, "string table 080404B0 (found %s)" % sorted(tables))
if table:
    strings = {s[0]: s[2].decode("utf-16-le").rstrip("\0") for s in table[3]}
    for name in ("FileVersion", "ProductVersion"):
        report(strings.get(name) == "1.0.0.0", "%s \"1.0.0.0\" (found %r)" % (name, strings.get(name)))

variables = {v[0]: v[2] for v in children.get("VarFileInfo", (0, 0, 0, []))[3]}
translation = variables.get("Translation")
report(translation == bytes((0x04, 0x08, 0xB0, 0x04)),
       "Translation 0x0804, 1200 (found %s)" % (translation.hex(" ") if translation else None))
sys.exit(1 if bad else 0)
PY
else
  fail "no version resource (type 16, name 1)"
fi

if [ $failed -ne 0 ]; then
  echo "check_executable: FAILED for $exe"
  exit 1
fi
echo "check_executable: all checks passed for $exe"
