#!/usr/bin/env bash
# Checks the release from the outside. The package is made twice: once here, once from a copy of
# the sources at another path (build/win32-repro, a git repository of its own at the same commit),
# in a fresh build folder, another time zone and another umask; Quorvane.exe and the zip must come
# out byte for byte the same. Then the zip is opened: it holds the program, the guide, SOURCE.txt
# and SHA256SUMS in that order, `sha256sum -c` passes inside it, each entry has the mode, the
# system, the compression and the flags it must have, the guide is the one of the sources as
# Notepad reads it (byte order mark, CRLF), and SOURCE.txt names the commit. Then signing, with
# keys of this run (throwaway_keys.sh), and what a release refuses: certificates Windows would
# not accept, a chain that does not verify, a time-stamping server that never answers, a work
# tree with changes.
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

# A release names its commit, so it is made from a git checkout.
commit=$(git rev-parse --verify -q HEAD) || { echo "FAIL: not a git checkout"; exit 1; }
epoch=$(git log -1 --format=%ct)
# A developer's work tree often has changes: the releases here are then made with the setting
# that allows them, and must say so (a clean clone, as in CI, checks the package without).
allow=()
changed=no
if [ -n "$(git --no-optional-locks status --porcelain)" ]; then
  allow=(QUORVANE_RELEASE_UNCOMMITTED=1)
  changed=yes
fi

# Both packages carry the commit's time. The copy is handed that time as SOURCE_DATE_EPOCH,
# which the linker would also take for a time stamp; the build here does not see it, so that a
# time stamp in the program shows as a difference.
rm -rf build/release
mkdir -p build  # a fresh checkout has none yet
env -u SOURCE_DATE_EPOCH -u QUORVANE_RELEASE_UNCOMMITTED "${allow[@]}" bash scripts/release.sh \
  >build/release.log 2>&1 || { tail -30 build/release.log; echo "FAIL: scripts/release.sh"; exit 1; }
zips=(build/release/Quorvane-*-win32.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { echo "FAIL: no single zip in build/release: ${zips[*]}"; exit 1; }
zip=${zips[0]}
exe=build/win32/Quorvane.exe

# The copy: the sources as they are here (changes too), in a repository of its own whose commit
# is this one, its objects read from this repository's (which the copy never writes), its index a
# copy of this one's (what is staged too). git status there then sees what it sees here.
repro=build/win32-repro
rm -rf "$repro" "$repro.log"
mkdir -p "$repro"
tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$repro" -xf -
common=$(cd "$(git rev-parse --git-common-dir)" && pwd)
if ! { git -C "$repro" init -q -b copy &&
       echo "$common/objects" >"$repro/.git/objects/info/alternates" &&
       { [ ! -f "$common/shallow" ] || cp "$common/shallow" "$repro/.git/"; } &&
       { [ ! -f "$common/info/exclude" ] || cp "$common/info/exclude" "$repro/.git/info/"; } &&
       git -C "$repro" update-ref HEAD "$commit" &&
       cp "$(git rev-parse --git-path index)" "$repro/.git/index"; } >"$repro.log" 2>&1; then
  cat "$repro.log"
  echo "FAIL: the copy's repository could not be made"
  exit 1
fi
if ! (cd "$repro" && umask 0077 && env -u QUORVANE_RELEASE_UNCOMMITTED QUORVANE_TEST_PACK=0 \
        SOURCE_DATE_EPOCH="$epoch" TZ=Asia/Shanghai "${allow[@]}" bash scripts/release.sh) >>"$repro.log" 2>&1; then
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
if [ "$listed" = "Quorvane.exe 使用说明.txt SOURCE.txt SHA256SUMS " ]; then
  ok "the zip holds Quorvane.exe, 使用说明.txt, SOURCE.txt, SHA256SUMS in that order"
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
[ "$facts" -eq 44 ] || fail "the zip's headers gave $facts facts, not 44 (eleven for each entry)"
while IFS= read -r line; do
  case $line in ok:*) ok "${line#ok: }" ;; *) fail "${line#FAIL: }" ;; esac
done <<<"$headers"
if (cd "$tmp" && sha256sum --strict -c SHA256SUMS); then
  ok "sha256sum --strict -c SHA256SUMS passes inside the zip"
else
  fail "sha256sum --strict -c SHA256SUMS fails inside the zip"
fi
summed=$(sed 's/^[0-9a-f]\{64\}  //; s/\r$//' "$tmp/SHA256SUMS" | tr '\n' ' ')
[ "$summed" = "Quorvane.exe 使用说明.txt SOURCE.txt " ] &&
  ok "SHA256SUMS covers Quorvane.exe, 使用说明.txt and SOURCE.txt" || fail "SHA256SUMS covers: $summed"
cmp -s "$tmp/Quorvane.exe" "$exe" && ok "the zip's Quorvane.exe is $exe" ||
  fail "the zip's Quorvane.exe is not $exe"

# Notepad's way, for each text in the zip: every line ends in CRLF.
crlf_only() {  # crlf_only <file>: prints how many lines; fails unless each ends in CRLF
  local feeds returns crlf
  feeds=$(tr -cd '\n' <"$1" | wc -c)
  returns=$(tr -cd '\r' <"$1" | wc -c)
  crlf=$(grep -c $'\r$' "$1")
  echo "$feeds"
  [ "$feeds" -gt 0 ] && [ "$returns" -eq "$feeds" ] && [ "$crlf" -eq "$feeds" ] &&
    [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ]
}
for name in 使用说明.txt SOURCE.txt SHA256SUMS; do
  lines=$(crlf_only "$tmp/$name") && ok "$name ends every one of its $lines lines with CRLF" ||
    fail "$name does not end each of its lines with CRLF: $(od -c "$tmp/$name" | head -3)"
done
LC_ALL=C grep -q '[^ -~'$'\r'']' "$tmp/SOURCE.txt" && fail "SOURCE.txt holds more than ASCII" ||
  ok "SOURCE.txt is ASCII"
# The version and the commit, and a third line exactly when the work tree had changes.
source_says() {  # source_says <SOURCE.txt> <commit> <changed: yes|no>
  local lines
  mapfile -t lines < <(tr -d '\r' <"$1")
  [ "${lines[0]:-}" = "Quorvane $(head -1 VERSION)" ] && [ "${lines[1]:-}" = "commit $2" ] &&
    case $3 in
      yes) [ ${#lines[@]} -eq 3 ] && [[ ${lines[2]} == *"changes not in this commit"* ]] ;;
      no) [ ${#lines[@]} -eq 2 ] ;;
    esac
}
if source_says "$tmp/SOURCE.txt" "$commit" "$changed"; then
  ok "SOURCE.txt names VERSION and commit $commit$([ $changed = no ] || echo ", and the changes of this work tree")"
else
  fail "SOURCE.txt does not name commit $commit (work tree changed: $changed): $(tr '\r\n' '  ' <"$tmp/SOURCE.txt")"
fi
made_from() {  # made_from <commit> <changed: yes|no>: the line the release says it by
  case $2 in
    no) echo "release: made from commit $1" ;;
    yes) echo "release: made from commit $1, WITH CHANGES NOT IN IT (QUORVANE_RELEASE_UNCOMMITTED=1): SOURCE.txt says so" ;;
  esac
}
grep -qxF "$(made_from "$commit" "$changed")" build/release.log &&
  ok "the release names commit $commit$([ $changed = no ] || echo " and says the work tree had changes")" ||
  fail "the release does not name commit $commit (work tree changed: $changed): $(head -3 build/release.log)"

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
# A time-stamping server that answers, and one that takes each request and never answers.
python3 tests/release/time_stamp_server.py "$keys" >"$tmp/tsa.port" 2>"$tmp/tsa.log" &
tsa_pid=$!
python3 tests/release/time_stamp_server.py --silent >"$tmp/silent.port" 2>"$tmp/silent.log" &
silent_pid=$!
trap 'kill "$tsa_pid" "$silent_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 50); do [ -s "$tmp/tsa.port" ] && [ -s "$tmp/silent.port" ] && break; sleep 0.1; done
tsa_url=http://127.0.0.1:$(cat "$tmp/tsa.port")
silent_url=http://127.0.0.1:$(cat "$tmp/silent.port")
# osslsigncode and openssl by way of stand-ins that record each command line they were given.
mkdir -p "$tmp/spy"
for program in osslsigncode openssl; do
  printf '#!/bin/sh\nprintf "%%s %%s\\n" %s "$*" >>"%s"\nexec %s "$@"\n' "$program" \
    "$tmp/spy/command-lines" "$(command -v "$program")" >"$tmp/spy/$program"
  chmod +x "$tmp/spy/$program"
done
# release.sh in the copy, the stand-ins first in its PATH, never for longer than 5 minutes.
copy_release() {  # copy_release <log> <setting=value...>
  (cd "$repro" && timeout 300 env -u QUORVANE_RELEASE_UNCOMMITTED PATH="$tmp/spy:$PATH" \
     QUORVANE_TEST_PACK=0 "${@:2}" bash scripts/release.sh) >"$1" 2>&1
}
copy_zip=$repro/$zip
later=$(( $(date +%s) + 3 * 24 * 3600 ))  # a day after the certificates have expired
verify() { osslsigncode verify "$@" >/dev/null 2>&1; }

# Each way of giving the password; one release also time-stamped and checked against the CA by
# the release itself. Settings are split at ';'.
while IFS='|' read -r how settings stamped ca; do
  log=$tmp/signed-$how.log
  IFS=';' read -ra settings <<<"$settings"
  if ! copy_release "$log" "${allow[@]}" QUORVANE_SIGN_PKCS12="$keys/publisher.p12" "${settings[@]}"; then
    cat "$log"
    fail "release signed, password $how: scripts/release.sh failed"
    continue
  fi
  signed=$tmp/signed-$how
  rm -rf "$signed"
  unzip -q "$copy_zip" -d "$signed" || fail "unzip the release signed, password $how"
  program=$signed/Quorvane.exe
  grep -qxF 'release: Quorvane.exe signed by /CN=Quorvane Throwaway Publisher' "$log" &&
    ok "password $how: the release names the signer" || fail "password $how: no signer in: $(cat "$log")"
  if [ "$ca" = yes ]; then
    said="release: it verifies against the CAs in $keys/ca.pem (QUORVANE_SIGN_CA), its timestamp too"
  else
    said="release: the certificate's chain was NOT checked (QUORVANE_SIGN_CA not set): whether Windows trusts the signer is not known here"
  fi
  grep -qxF "$said" "$log" && ok "password $how: the release says \"${said#release: }\"" ||
    fail "password $how: the release does not say \"$said\": $(cat "$log")"
  # The publisher's own checks, as the README gives them: the CA's verdict, the hashes, and the
  # program without its signature against a build of the commit (the copy's).
  (cd "$signed" && osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -in Quorvane.exe >/dev/null 2>&1) &&
    ok "password $how: the zip's Quorvane.exe verifies against the throwaway CA" ||
    fail "password $how: the zip's Quorvane.exe does not verify against the throwaway CA"
  (cd "$signed" && sha256sum -c SHA256SUMS >/dev/null) &&
    ok "password $how: sha256sum -c SHA256SUMS passes in the signed zip" ||
    fail "password $how: sha256sum -c SHA256SUMS fails in the signed zip"
  (cd "$signed" && osslsigncode remove-signature -in Quorvane.exe -out unsigned.exe >/dev/null 2>&1 &&
     cmp unsigned.exe "$here/$repro/$exe") &&
    ok "password $how: the signature removed, Quorvane.exe is a build of the commit, byte for byte" ||
    fail "password $how: the signature removed, Quorvane.exe is not a build of the commit"
  ! verify -in "$program" && ok "password $how: it does not verify against the system's CAs" ||
    fail "password $how: it verifies against the system's CAs"
  for name in 使用说明.txt SOURCE.txt; do
    cmp -s "$signed/$name" "$tmp/$name" && ok "password $how: $name is the unsigned zip's" ||
      fail "password $how: $name differs from the unsigned zip's"
  done
  # Without a timestamp the signature is worth nothing once the certificate has expired.
  if [ "$stamped" = yes ]; then
    grep -qxF "release: asking $tsa_url for a timestamp (up to 60 s, QUORVANE_TIMESTAMP_SECONDS)" "$log" &&
      grep -qxF "release: timestamped by $tsa_url" "$log" &&
      ok "password $how: the release says what it waits for and that it is time-stamped" ||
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
from a file|QUORVANE_SIGN_PASSWORD_FILE=$keys/password.txt;QUORVANE_TIMESTAMP_URL=$tsa_url;QUORVANE_SIGN_CA=$keys/ca.pem|yes|yes
from the environment|QUORVANE_SIGN_PASSWORD=$password|no|no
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
# Each of the two releases read the certificate once (openssl) and signed once (osslsigncode),
# the password from a file each time.
signings=$(grep -c '^osslsigncode sign .* -readpass ' "$tmp/spy/command-lines")
readings=$(grep -c '^openssl pkcs12 .* -passin file:' "$tmp/spy/command-lines")
[ "$signings" -eq 2 ] && [ "$readings" -eq 2 ] &&
  ok "osslsigncode signed twice and openssl read the certificate twice, each with -readpass or -passin file:" ||
  fail "osslsigncode signed $signings times and openssl read $readings times, not twice each: $(cat "$tmp/spy/command-lines")"

# A release that cannot be signed as asked is no release, and says why, never the password.
# The last column: the most seconds the release may take.
while IFS='|' read -r what settings expected most; do
  log=$tmp/refused-${what// /-}.log
  IFS=';' read -ra settings <<<"$settings"
  started=$(date +%s)
  copy_release "$log" "${allow[@]}" "${settings[@]}"
  rc=$?
  seconds=$(( $(date +%s) - started ))
  if [ $rc -eq 0 ]; then
    fail "$what: scripts/release.sh succeeded"
  elif [ -e "$copy_zip" ]; then
    fail "$what: a zip was left in $repro/build/release"
  elif ! grep -qF "release: $expected" "$log"; then
    fail "$what: the release did not say \"$expected\" (exit code $rc, after $seconds s): $(cat "$log")"
  elif grep -qF "$password" "$log"; then
    fail "$what: the release printed the password"
  elif [ -n "$most" ] && [ "$seconds" -gt "$most" ]; then
    fail "$what: the release took $seconds s, more than $most"
  else
    ok "$what: no package, and the release says \"$expected\"${most:+ (after $seconds s)}"
  fi
done <<EOF
a wrong password|QUORVANE_SIGN_PKCS12=$keys/publisher.p12;QUORVANE_SIGN_PASSWORD=${password}x|cannot read the certificate out of $keys/publisher.p12 (QUORVANE_SIGN_PKCS12): a wrong password?|
no certificate file|QUORVANE_SIGN_PKCS12=$keys/missing.p12;QUORVANE_SIGN_PASSWORD=$password|cannot read $keys/missing.p12|
a certificate but no password|QUORVANE_SIGN_PKCS12=$keys/publisher.p12|QUORVANE_SIGN_PKCS12 is set but not its password|
an expired certificate|QUORVANE_SIGN_PKCS12=$keys/expired.p12;QUORVANE_SIGN_PASSWORD=$password|the certificate /CN=Quorvane Expired Publisher has expired: valid from 2020-01-01 00:00:00Z until 2021-01-01 00:00:00Z|
a certificate not valid yet|QUORVANE_SIGN_PKCS12=$keys/early.p12;QUORVANE_SIGN_PASSWORD_FILE=$keys/password.txt|the certificate /CN=Quorvane Early Publisher is not valid yet|
a certificate for TLS servers only|QUORVANE_SIGN_PKCS12=$keys/server.p12;QUORVANE_SIGN_PASSWORD=$password|the certificate /CN=Quorvane Server is not for code signing: its extended key usage is TLS Web Server Authentication (no codeSigning)|
a certificate of another CA|QUORVANE_SIGN_PKCS12=$keys/stranger.p12;QUORVANE_SIGN_PASSWORD=$password;QUORVANE_SIGN_CA=$keys/ca.pem|the signed Quorvane.exe does not verify against the CAs in $keys/ca.pem (QUORVANE_SIGN_CA)|
a CA that did not sign the certificate|QUORVANE_SIGN_PKCS12=$keys/publisher.p12;QUORVANE_SIGN_PASSWORD=$password;QUORVANE_SIGN_CA=$keys/other-ca.pem;QUORVANE_TIMESTAMP_URL=$tsa_url|the signed Quorvane.exe does not verify against the CAs in $keys/other-ca.pem (QUORVANE_SIGN_CA)|
no CA file|QUORVANE_SIGN_PKCS12=$keys/publisher.p12;QUORVANE_SIGN_PASSWORD=$password;QUORVANE_SIGN_CA=$keys/missing-ca.pem|cannot read $keys/missing-ca.pem (QUORVANE_SIGN_CA)|
a time-stamping server that never answers|QUORVANE_SIGN_PKCS12=$keys/publisher.p12;QUORVANE_SIGN_PASSWORD=$password;QUORVANE_TIMESTAMP_URL=$silent_url;QUORVANE_TIMESTAMP_SECONDS=3|no timestamp: $silent_url did not answer within 3 s (QUORVANE_TIMESTAMP_SECONDS)|30
EOF
# It says what it waits for before it waits.
grep -qxF "release: asking $silent_url for a timestamp (up to 3 s, QUORVANE_TIMESTAMP_SECONDS)" \
  "$tmp/refused-a-time-stamping-server-that-never-answers.log" &&
  ok "the release says which server it waits for, and how long, before it waits" ||
  fail "the release does not say which server it waits for: $(cat "$tmp/refused-a-time-stamping-server-that-never-answers.log")"
if grep -qF "$password" "$tmp/spy/command-lines" "$tmp"/signed-*.log "$tmp"/refused-*.log; then
  fail "the password is in a command line or in the release's output"
else
  ok "the password is in no command line of osslsigncode or openssl ($(grep -c '' "$tmp/spy/command-lines") of them), nor in the release's output"
fi
# The unsigned release says it is one.
grep -q '^release: Quorvane.exe NOT signed: no certificate given' build/release.log &&
  ok "the release without a certificate says Quorvane.exe is not signed" ||
  fail "the release without a certificate does not say it is unsigned"

# --- the commit a release is made from ---------------------------------------------------------
# In the copy, its changes (those of this work tree) committed first: a clean work tree makes
# a package without the setting that allows changes. Then each kind of change is refused
# without that setting, and with it makes a package that says so.
git -C "$repro" add -A &&
  git -C "$repro" -c user.name=check -c user.email=check@localhost -c commit.gpgsign=false \
    commit -q --allow-empty -m "the work tree as it is" >"$tmp/commit.log" 2>&1 ||
  fail "the copy's changes could not be committed: $(cat "$tmp/commit.log")"
copy_commit=$(git -C "$repro" rev-parse HEAD)
unpacked=$tmp/from-commit
# made <what> <changed: yes|no> <log>: the copy's release made a package naming the copy's commit
made() {
  rm -rf "$unpacked"
  if [ ! -f "$copy_zip" ] || ! unzip -q "$copy_zip" -d "$unpacked"; then
    fail "$1: no package: $(cat "$3")"
  elif ! source_says "$unpacked/SOURCE.txt" "$copy_commit" "$2"; then
    fail "$1: SOURCE.txt does not say commit $copy_commit (changes: $2): $(tr '\r\n' '  ' <"$unpacked/SOURCE.txt")"
  elif ! grep -qxF "$(made_from "$copy_commit" "$2")" "$3"; then
    fail "$1: the release does not say \"$(made_from "$copy_commit" "$2")\": $(cat "$3")"
  else
    ok "$1: a package whose SOURCE.txt names commit $copy_commit$([ "$2" = no ] || echo " and the changes"), and the release says so"
  fi
}
copy_release "$tmp/clean.log"
made "a clean work tree" no "$tmp/clean.log"
# Each change as git status --porcelain shows it; undone after its case.
while IFS='|' read -r what file status; do
  case $status in
    '??') echo "a file of no commit" >"$repro/$file" ;;
    ' M') echo "a line of no commit" >>"$repro/$file" ;;
    ' D') rm "$repro/$file" ;;
  esac
  log=$tmp/changed-${file//\//-}.log
  if copy_release "$log"; then
    fail "$what: scripts/release.sh succeeded"
  elif [ -e "$copy_zip" ]; then
    fail "$what: a zip was left in $repro/build/release"
  elif ! grep -qxF "release: the work tree has changes not in commit $copy_commit (git status --porcelain):" "$log" ||
       ! grep -qxF "release:   $status $file" "$log" || ! grep -q '^release: .*QUORVANE_RELEASE_UNCOMMITTED=1' "$log"; then
    fail "$what: the release did not name the change and the setting: $(cat "$log")"
  else
    ok "$what ($status $file): no package, and the release names the change and the setting that allows it"
  fi
  copy_release "$log" QUORVANE_RELEASE_UNCOMMITTED=1
  made "$what, allowed by QUORVANE_RELEASE_UNCOMMITTED=1" yes "$log"
  rm -f "$repro/$file"
  git -C "$repro" checkout -q -- . 2>/dev/null
  [ -z "$(git -C "$repro" status --porcelain)" ] || fail "$what: the copy's change could not be undone"
done <<'EOF'
an untracked file|untracked-note.txt|??
a changed file|README.md| M
a deleted file|tests/README.md| D
EOF
# No repository of its own (the copy lies inside this one's work tree): no commit to name.
mv "$repro/.git" "$repro/.git-away"
if copy_release "$tmp/no-git.log"; then
  fail "a copy without .git: scripts/release.sh succeeded"
elif [ -e "$copy_zip" ] || ! grep -q '^release: not a git checkout of its own' "$tmp/no-git.log"; then
  fail "a copy without .git: a zip left, or no word of the missing checkout: $(cat "$tmp/no-git.log")"
else
  ok "a copy without .git (inside another repository's work tree): no package, and the release says it is not a git checkout of its own"
fi
mv "$repro/.git-away" "$repro/.git"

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
