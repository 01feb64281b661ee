"""Checks a built Quorvane.exe from the outside: what kind of PE it is, which DLLs it needs at
load time, and the manifest, icon and version resources that Explorer and the loader read.
Usage: check_executable.py Quorvane.exe VERSION   (run by check_executable.sh; prints ok:/FAIL:
per check; exits 1 if any failed)"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

OBJDUMP = "i686-w64-mingw32-objdump"
failed = 0


def report(good, what):
    global failed
    print(("ok: " if good else "FAIL: ") + what)
    failed += not good


def tool(*command):
    """A tool's standard output as bytes; tool output is matched in English."""
    env = dict(os.environ, LC_ALL="C")
    return subprocess.run(command, capture_output=True, env=env).stdout


def check_pe(exe):
    file_header = tool(OBJDUMP, "-f", exe).decode("utf-8", "replace")
    kind = next((l for l in file_header.splitlines() if "file format" in l), "")
    report("file format pei-i386" in file_header,
           "PE32 for i386" if "file format pei-i386" in file_header
           else "not a PE32 i386 image: " + kind.strip())
    headers = tool(OBJDUMP, "-p", exe).decode("utf-8", "replace").splitlines()
    subsystem = next((l for l in headers if l.startswith("Subsystem")), "")
    gui = any(l.startswith("Subsystem\t\t00000002") for l in headers)
    report(gui, "subsystem Windows GUI" if gui else "subsystem is not Windows GUI: " + subsystem)
    return headers


def check_imports(headers):
    """Only DLLs every Windows has, so the program runs copied alone into a JDK folder, and only
    those the system always takes from its own directory: they are loaded before the program
    can restrict the search, and another library of the same name beside it must not be taken."""
    dlls = [m.group(1) for m in (re.match(r"^\s*DLL Name: (.*)$", l) for l in headers) if m]
    listed = " ".join(dlls) or "none"
    print("imported libraries: " + listed)
    allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll"}
    bad = [d for d in dlls if d.lower() not in allowed]
    if not any(d.lower() == "kernel32.dll" for d in dlls):
        report(False, "no import of KERNEL32.dll found (imports read: %s)" % listed)
    elif not bad:
        report(True, "imports only kernel32, user32, gdi32, advapi32, msvcrt: " + " ".join(dlls))
    else:
        report(False, "imports libraries other than kernel32, user32, gdi32, advapi32, msvcrt: "
               + " ".join(bad))


def local(tag):
    return tag.rsplit("}", 1)[-1]


def check_manifest(data, version):
    """Asks for elevation and nothing else (no themed controls, no DPI or OS claims)."""
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        report(False, "manifest is not well-formed XML: %s" % e)
        return
    elements = {}
    for el in root.iter():
        elements.setdefault(local(el.tag), []).append(el)
    levels = elements.get("requestedExecutionLevel", [])
    report(len(levels) == 1 and levels[0].get("level") == "requireAdministrator"
           and levels[0].get("uiAccess") == "false",
           "manifest requestedExecutionLevel level=requireAdministrator uiAccess=false (found %s)"
           % [dict(e.attrib) for e in levels])
    ids = [e for e in elements.get("assemblyIdentity", []) if e in list(root)]
    report(len(ids) == 1 and ids[0].get("processorArchitecture") == "x86"
           and ids[0].get("type") == "win32",
           "manifest assemblyIdentity processorArchitecture=x86 type=win32 (found %s)"
           % [dict(e.attrib) for e in ids])
    report(len(ids) == 1 and ids[0].get("version") == version,
           "manifest assemblyIdentity version %s (found %s)"
           % (version, [e.get("version") for e in ids]))
    text = data.decode("utf-8", "replace").lower()
    for word in ("Microsoft.Windows.Common-Controls", "dpiAware", "dpiAwareness", "supportedOS"):
        report(word.lower() not in text, "manifest does not mention %s" % word)


def check_icon_group(group, exe):
    """Group DEFAULT_ICON: one 48x48 32-bpp image."""
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)
               if 6 + 14 * (i + 1) <= len(group)]
    report(kind == 1 and count == 1 and len(entries) == 1,
           "group icon holds exactly one image (count %d)" % count)
    if not entries:
        return
    w, h, colours, _, planes, bits, size, icon_id = entries[0]
    report((w, h, bits) == (48, 48, 32),
           "group icon entry is 48x48 at 32 bpp (found %dx%d at %d bpp)"
           % (w or 256, h or 256, bits))
    image = tool("wrestool", "-x", "--raw", "-t", "3", "-n", str(icon_id), exe)
    if len(image) < 40:
        report(False, "icon image %d missing" % icon_id)
        return
    hsize, bw, bh, _, bbits, comp = struct.unpack_from("<IiiHHI", image, 0)
    expected = 40 + 48 * 48 * 4 + 48 * 8  # header, BGRA pixels, AND mask rows of 32 bits
    report((hsize, bw, bh, bbits, comp) == (40, 48, 96, 32, 0) and len(image) >= expected,
           "icon image is a 48x48 32-bpp DIB (header %d, %dx%d, %d bpp, %d bytes)"
           % (hsize, bw, bh, bbits, len(image)))
    alpha = image[40 + 3:40 + 48 * 48 * 4:4]
    report(any(0 < a < 255 for a in alpha) and 0 in alpha and 255 in alpha,
           "icon image has transparent, opaque and part-transparent pixels")


def check_icon_file(exe):
    with tempfile.NamedTemporaryFile(suffix=".ico") as icon:
        icon.write(tool("wrestool", "-x", "-t", "14", "-n", "DEFAULT_ICON", exe))
        icon.flush()
        listed = subprocess.run(["icotool", "-l", icon.name], capture_output=True,
                                env=dict(os.environ, LC_ALL="C"))
    listed = (listed.stdout + listed.stderr).decode("utf-8", "replace").rstrip("\n")
    lines = listed.split("\n")
    if (sum(l.startswith("--icon ") for l in lines) == 1
            and any("--width=48 --height=48 --bit-depth=32 " in l for l in lines)):
        report(True, "extracted icon lists as one 48x48 32-bit image: " + listed)
    else:
        report(False, "extracted icon does not list as one 48x48 32-bit image: " + listed)


def align(n):
    return (n + 3) & ~3


def node(data, off):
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
        child = node(data, pos)
        children.append(child)
        pos = align(child[4])
    return key, kind, value, children, end


def check_version(data, version):
    """The fixed part and the Chinese (PRC) Unicode string table."""
    try:
        key, _, fixed, blocks, _ = node(data, 0)
    except Exception as e:  # a broken tree is a failed check, not a crash
        report(False, "version resource does not parse: %r" % e)
        return
    report(key == "VS_VERSION_INFO", "version root key VS_VERSION_INFO (found %r)" % key)
    a, b, c, d = (int(n) for n in version.split("."))
    most, least = a << 16 | b, c << 16 | d
    if len(fixed) >= 52 and struct.unpack_from("<I", fixed, 0)[0] == 0xFEEF04BD:
        (_, _, file_ms, file_ls, prod_ms, prod_ls, mask, flags, os_, ftype, subtype,
         _, _) = struct.unpack_from("<13I", fixed, 0)
        report((file_ms, file_ls) == (most, least),
               "FILEVERSION %s (found %08X %08X)" % (version, file_ms, file_ls))
        report((prod_ms, prod_ls) == (most, least),
               "PRODUCTVERSION %s (found %08X %08X)" % (version, prod_ms, prod_ls))
        report((mask, flags) == (0x3F, 0),
               "FILEFLAGSMASK 0x3F, FILEFLAGS 0 (found %#x, %#x)" % (mask, flags))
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
            report(strings.get(name) == version,
                   "%s \"%s\" (found %r)" % (name, version, strings.get(name)))
    variables = {v[0]: v[2] for v in children.get("VarFileInfo", (0, 0, 0, []))[3]}
    translation = variables.get("Translation")
    report(translation == bytes((0x04, 0x08, 0xB0, 0x04)),
           "Translation 0x0804, 1200 (found %s)" % (translation.hex(" ") if translation else None))


def check_resource(exe, listing, kind, label, check):
    """Resource kind/1 is in the listing and can be extracted; then its own checks."""
    data = tool("wrestool", "-x", "--raw", "-t", str(kind), "-n", "1", exe)
    if any(l.startswith("--type=%d --name=1 " % kind) for l in listing) and data:
        report(True, "%s resource %d/1 present" % (label, kind))
        check(data)
    else:
        report(False, "no %s resource (type %d, name 1)" % (label, kind))


def main(exe, version):
    check_imports(check_pe(exe))
    listing = tool("wrestool", "-l", exe).decode("utf-8", "replace").splitlines()

    check_resource(exe, listing, 24, "manifest", lambda data: check_manifest(data, version))

    groups = [l for l in listing if l.startswith("--type=14 ")]
    if any(l.startswith("--type=14 --name='DEFAULT_ICON' --language=0 ") for l in groups):
        report(True, "group icon DEFAULT_ICON with language 0")
    else:
        report(False, "no group icon DEFAULT_ICON with language 0 (group icons: %s)"
               % "".join(" ".join(l.split(" ")[1:3]) + " " for l in groups))
    group = tool("wrestool", "-x", "--raw", "-t", "14", "-n", "DEFAULT_ICON", exe)
    if group:
        check_icon_group(group, exe)
        check_icon_file(exe)
    else:
        report(False, "cannot extract group icon DEFAULT_ICON")

    check_resource(exe, listing, 16, "version", lambda data: check_version(data, version))

    if failed:
        print("check_executable: FAILED for " + exe)
        return 1
    print("check_executable: all checks passed for " + exe)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
