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
mkdir -p build  # a fresh checkout has none yet
"${first_release[@]}" >build/release.log 2>&1 || { tail -30 build/release.log; echo "FAIL: scripts/release.sh"; exit 1; }
zips=(build/release/Quorvane-*-win32.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { echo "FAIL: no single zip in build/release: ${zips[*]}"; exit 1; }
zip=${zips[0]}
exe=build/win32/Quorvane.exe

repro=build/win32-repro
rm -rf "$repro" "$repro.log"
mkdir -p "$repro"
tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$repro" -xf -
if ! (cd "$repro" && umask 0077 && QUORVANE_TEST_PACK=0 SOURCE_DATE_EPOCH=$epoch TZ=Asia/Shanghai bash scripts/release.sh) >"$repro.log" 2>&1; then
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

# --- signed with a throwaway certificate -----------------------------------------------------
# Keys of this run alone, in $tmp (removed on exit). The signed releases are made in the copy,
# whose unsigned build was shown above to be this one, so build/release keeps the unsigned zip.
source tests/release/throwaway_keys.sh
keys=$tmp/keys
password='throwaway pass 7Qv'  # a space in it, as a real one may have
if ! make_throwaway_keys "$keys" "$password"; then
  cat "$keys/make.log"
  echo "FAIL: the throwaway keys could not be made"
  exit 1
fi
python3 tests/release/time_stamp_server.py "$keys" >"$tmp/tsa.port" 2>"$tmp/tsa.log" &
tsa_pid=$!
trap 'kill "$tsa_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 50); do [ -s "$tmp/tsa.port" ] && break; sleep 0.1; done
tsa_url=http://127.0.0.1:$(cat "$tmp/tsa.port")
# osslsigncode by way of a stand-in that records each command line it was given.
mkdir -p "$tmp/spy"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\nexec %s "$@"\n' "$tmp/spy/command-lines" \
  "$(command -v osslsigncode)" >"$tmp/spy/osslsigncode"
chmod +x "$tmp/spy/osslsigncode"
signed_release() {  # signed_release <log> <setting=value...>: release.sh in the copy
  (cd "$repro" && env PATH="$tmp/spy:$PATH" QUORVANE_TEST_PACK=0 "${@:2}" bash scripts/release.sh) >"$1" 2>&1
}
signed_zip=$repro/$zip
later=$(( $(date +%s) + 3 * 24 * 3600 ))  # a day after the certificates have expired
verify() { osslsigncode verify "$@" >/dev/null 2>&1; }

# Each way of giving the password; one release also time-stamped. Settings are split at ';'.
while IFS='|' read -r how settings stamped; do
  log=$tmp/signed-$how.log
  IFS=';' read -ra settings <<<"$settings"
  if ! signed_release "$log" QUORVANE_SIGN_PKCS12="$keys/publisher.p12" "${settings[@]}"; then
    cat "$log"
    fail "release signed, password $how: scripts/release.sh failed"
    continue
  fi
  signed=$tmp/signed-$how
  rm -rf "$signed"
  unzip -q "$signed_zip" -d "$signed" || fail "unzip the release signed, password $how"
  program=$signed/Quorvane.exe
  grep -qxF 'release: Quorvane.exe signed by /CN=Quorvane Throwaway Publisher' "$log" &&
    ok "password $how: the release names the signer" || fail "password $how: no signer in: $(cat "$log")"
  verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -in "$program" &&
    ok "password $how: the zip's Quorvane.exe verifies against the throwaway CA" ||
    fail "password $how: the zip's Quorvane.exe does not verify against the throwaway CA"
  ! verify -in "$program" && ok "password $how: it does not verify against the system's CAs" ||
    fail "password $how: it verifies against the system's CAs"
  (cd "$signed" && sha256sum --strict -c SHA256SUMS >/dev/null) &&
    ok "password $how: SHA256SUMS holds the signed program's hash" ||
    fail "password $how: sha256sum -c SHA256SUMS fails in the signed zip"
  osslsigncode remove-signature -in "$program" -out "$signed/unsigned.exe" >/dev/null 2>&1
  cmp "$signed/unsigned.exe" "$exe" &&
    ok "password $how: the signature removed, Quorvane.exe is the unsigned build, byte for byte" ||
    fail "password $how: the signature removed, Quorvane.exe is not the unsigned build"
  cmp -s "$signed/使用说明.txt" "$tmp/使用说明.txt" && ok "password $how: the guide is the unsigned zip's" ||
    fail "password $how: the guide differs from the unsigned zip's"
  # Without a timestamp the signature is worth nothing once the certificate has expired.
  if [ "$stamped" = yes ]; then
    grep -qxF "release: timestamped by $tsa_url" "$log" && ok "password $how: the release says it is time-stamped" ||
      fail "password $how: no word of the timestamp in: $(cat "$log")"
    verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -time "$later" -in "$program" &&
      ok "password $how: time-stamped, it still verifies after the certificate has expired" ||
      fail "password $how: time-stamped, it does not verify after the certificate has expired"
  else
    grep -q '^release: no timestamp' "$log" && ok "password $how: the release says it has no timestamp" ||
      fail "password $how: no word of the missing timestamp in: $(cat "$log")"
    ! verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -time "$later" -in "$program" &&
      ok "password $how: without a timestamp, it no longer verifies after the certificate has expired" ||
      fail "password $how: without a timestamp, it verifies after the certificate has expired"
  fi
  cp "$program" "$tmp/signed.exe"
done <<EOF
from a file|QUORVANE_SIGN_PASSWORD_FILE=$keys/password.txt;QUORVANE_TIMESTAMP_URL=$tsa_url|yes
from the environment|QUORVANE_SIGN_PASSWORD=$password|no
EOF
# One byte changed anywhere the signature covers breaks it: the first byte after the headers,
# and the last byte of the program before the signature.
pe_header=$(od -An -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
headers_size=$(od -An -tu4 -j $((pe_header + 24 + 60)) -N 4 "$exe" | tr -d ' ')
for offset in "$headers_size" $(( $(stat -c %s "$exe") - 1 )); do
  cp "$tmp/signed.exe" "$tmp/changed.exe"
  byte=$(od -An -tu1 -j "$offset" -N 1 "$tmp/changed.exe" | tr -d ' ')
  printf "\\$(printf %o $(( (byte + 1) % 256 )))" | dd of="$tmp/changed.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
  if cmp -s "$tmp/changed.exe" "$tmp/signed.exe"; then
    fail "byte $offset of the signed program could not be changed"
  elif verify -CAfile "$keys/ca.pem" -in "$tmp/changed.exe"; then
    fail "the signed program with byte $offset changed still verifies"
  else
    ok "the signed program with byte $offset changed no longer verifies"
  fi
done
if grep -qF "$password" "$tmp/spy/command-lines" "$tmp"/signed-*.log; then
  fail "the password is in a command line or in the release's output"
elif [ "$(grep -c '^sign ' "$tmp/spy/command-lines")" -eq 2 ]; then
  ok "the password is in no command line of osslsigncode's two signings, nor in the release's output"
else
  fail "osslsigncode signed $(grep -c '^sign ' "$tmp/spy/command-lines") times, not twice"
fi

# A release that cannot be signed as asked is no release, and says why, never the password.
while IFS='|' read -r what settings expected; do
  log=$tmp/refused.log
  IFS=';' read -ra settings <<<"$settings"
  if signed_release "$log" "${settings[@]}"; then
    fail "$what: scripts/release.sh succeeded"
  elif [ -e "$signed_zip" ]; then
    fail "$what: a zip was left in $repro/build/release"
  elif ! grep -qF "$expected" "$log"; then
    fail "$what: the release did not say \"$expected\": $(cat "$log")"
  elif grep -qF "$password" "$log"; then
    fail "$what: the release printed the password"
  else
    ok "$what: no package, and the release says \"$expected\""
  fi
done <<EOF
a wrong password|QUORVANE_SIGN_PKCS12=$keys/publisher.p12;QUORVANE_SIGN_PASSWORD=${password}x|Wrong password?
no certificate file|QUORVANE_SIGN_PKCS12=$keys/missing.p12;QUORVANE_SIGN_PASSWORD=$password|cannot read $keys/missing.p12
a certificate but no password|QUORVANE_SIGN_PKCS12=$keys/publisher.p12|is set but not its password
EOF
# The unsigned release says it is one.
grep -q '^release: Quorvane.exe NOT signed: no certificate given' build/release.log &&
  ok "the release without a certificate says Quorvane.exe is not signed" ||
  fail "the release without a certificate does not say it is unsigned"

# The signed program through one end-to-end round under Wine (tests/e2e/round_install.sh), from
# a build folder of its own that holds it beside the round's driver and probe.
if [ -f "$tmp/signed.exe" ] && build_preset win32 e2e_driver probe_program >"$tmp/round-build.log" 2>&1; then
  round_build=$repro/build/signed-round
  rm -rf "$round_build"
  mkdir -p "$round_build"
  cp "$tmp/signed.exe" "$round_build/Quorvane.exe"
  cp build/win32/e2e_driver.exe build/win32/probe_program.exe "$round_build/"
  bash tests/e2e/round_install.sh "$round_build" >"$round_build/round.log" 2>&1
  round_rc=$?
  tally=$(grep '^round install: ' "$round_build/round.log")
  if [ "$round_rc" -eq 0 ] && ! grep -q '^FAIL: ' "$round_build/round.log"; then
    ok "the signed Quorvane.exe passes the install round under Wine ($tally)"
  else
    cat "$round_build/round.log"
    fail "the signed Quorvane.exe fails the install round under Wine (exit code $round_rc; $tally)"
  fi
  rm -rf "$round_build"/e2e-*-prefix "$round_build"/e2e-*-root
else
  fail "no signed program or no driver for the end-to-end round: $(tail -5 "$tmp/round-build.log" 2>/dev/null)"
fi

if [ $failed -ne 0 ]; then
  echo "check_release: FAILED"
  exit 1
fi
echo "check_release: all checks passed for $zip"
