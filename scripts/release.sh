#!/usr/bin/env bash
# Builds Quorvane.exe and packs it for Windows users into build/release/Quorvane-<version>-win32.zip:
# the program, 使用说明.txt (the guide, UTF-8 with a byte order mark and CRLF line ends, so that
# Notepad shows it on any Windows) and SHA256SUMS over both. The same sources give the same zip:
# the program carries no time stamp, and every entry has the same order, time and attributes
# wherever it is built. Entries are dated at the commit's time (SOURCE_DATE_EPOCH when set).
#
# Signing (Authenticode, by osslsigncode), when the publisher gives a certificate:
#   QUORVANE_SIGN_PKCS12         the certificate, its chain and its key in a PKCS#12 file (.pfx)
#   QUORVANE_SIGN_PASSWORD_FILE  a file whose first line is that file's password; or else
#   QUORVANE_SIGN_PASSWORD       the password itself, in the environment
#   QUORVANE_TIMESTAMP_URL       an RFC 3161 time-stamping server; without one, the signature is
#                                no longer valid once the certificate has expired
# The password reaches osslsigncode through a file or a pipe, never a command line, and is never
# printed. Without a certificate the package is made unsigned, and this says so. SHA256SUMS is
# made over what ships. The signed program with its signature removed must be the unsigned
# build, byte for byte (checked here), so a signed release can be checked against a build of its
# commit.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

source scripts/build.sh
set_up_once
# The test pack's programs too, unless asked not to (the release check's second build, which
# compares only the users' zip).
pack_programs=()
[ "${QUORVANE_TEST_PACK:-1}" = 0 ] ||
  pack_programs=(e2e_driver probe_program win32_tests win32_utf8_tests quorvane_probe)
build_preset win32 Quorvane "${pack_programs[@]}"

# Signs <unsigned> into <signed>, or fails and leaves no <signed>: a setting missing, a wrong
# password, or a signature that does not come off as the very bytes it was put on.
sign_program() {  # sign_program <unsigned> <signed>
  local pkcs12=$QUORVANE_SIGN_PKCS12 password timestamp=() work
  [ -f "$pkcs12" ] && [ -r "$pkcs12" ] ||
    { echo "release: cannot read $pkcs12 (QUORVANE_SIGN_PKCS12)" >&2; return 1; }
  if [ -n "${QUORVANE_SIGN_PASSWORD_FILE:-}" ]; then
    password=$QUORVANE_SIGN_PASSWORD_FILE
    [ -f "$password" ] && [ -r "$password" ] ||
      { echo "release: cannot read $password (QUORVANE_SIGN_PASSWORD_FILE)" >&2; return 1; }
  elif [ -n "${QUORVANE_SIGN_PASSWORD+set}" ]; then
    # A pipe written by printf, a builtin: the password is in no process's arguments.
    exec 3< <(printf '%s' "$QUORVANE_SIGN_PASSWORD")
    password=/dev/fd/3
  else
    echo "release: QUORVANE_SIGN_PKCS12 is set but not its password" \
      "(QUORVANE_SIGN_PASSWORD_FILE or QUORVANE_SIGN_PASSWORD)" >&2
    return 1
  fi
  [ -z "${QUORVANE_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$QUORVANE_TIMESTAMP_URL")
  work=$(mktemp -d)
  if ! osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password" -h sha256 -n Quorvane \
       -i https://qvane.test "${timestamp[@]}" -in "$1" -out "$2" >"$work/sign.log" 2>&1; then
    sed 's/^/release: osslsigncode: /' "$work/sign.log" >&2
    rm -rf "$work" "$2"
    echo "release: signing failed" >&2
    return 1
  fi
  [ "$password" != /dev/fd/3 ] || exec 3<&-
  if ! osslsigncode remove-signature -in "$2" -out "$work/unsigned.exe" >"$work/remove.log" 2>&1 ||
     ! cmp -s "$1" "$work/unsigned.exe"; then
    echo "release: the signed program without its signature is not the unsigned build" >&2
    rm -rf "$work" "$2"
    return 1
  fi
  # Who signed, as a user's Windows will name the publisher (the chain is not judged here).
  osslsigncode verify -in "$2" >"$work/verify.log" 2>&1 || true
  echo "release: Quorvane.exe signed by$(grep -m1 -o 'Subject: .*' "$work/verify.log" | cut -c9-)"
  if [ ${#timestamp[@]} -eq 0 ]; then
    echo "release: no timestamp (QUORVANE_TIMESTAMP_URL not set): the signature stops being" \
      "valid when the certificate expires"
  else
    echo "release: timestamped by $QUORVANE_TIMESTAMP_URL"
  fi
  rm -rf "$work"
}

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
if [ -n "${QUORVANE_SIGN_PKCS12:-}" ]; then
  sign_program build/win32/Quorvane.exe "$stage/Quorvane.exe" ||
    { rm -rf "$stage"; echo "release: no package made" >&2; exit 1; }
else
  echo "release: Quorvane.exe NOT signed: no certificate given (QUORVANE_SIGN_PKCS12);" \
    "Windows will name no publisher"
  cp build/win32/Quorvane.exe "$stage/Quorvane.exe"
fi
{ printf '\xEF\xBB\xBF'; sed 's/\r$//; s/$/\r/' docs/windows-guide.txt; } >"$stage/使用说明.txt"
(cd "$stage" && sha256sum Quorvane.exe 使用说明.txt >SHA256SUMS)

# Python's zipfile rather than zip(1): Debian's zip 3.0 does not mark a UTF-8 name as UTF-8, and
# Windows would then read 使用说明.txt in its OEM code page. No extra fields (no Unix times, no
# owner), one fixed mode, the time as a UTC date.
pack_zip() {  # pack_zip <folder> <zip> <name>...: the entries in this order
python3 - "$1" "$2" "$epoch" "${@:3}" <<'PY'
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
}
pack_zip "$stage" "$zip" Quorvane.exe 使用说明.txt SHA256SUMS
echo "release: $here/$zip"

# The Windows test pack, for a publisher to prove the release on Windows (run-tests.cmd) and for
# the test command to run under Wine: the program as it ships, the Windows test programs and
# what they read, the end-to-end driver and its stand-in. Never part of the users' zip.
[ "${QUORVANE_TEST_PACK:-1}" != 0 ] || exit 0
tests=$out/Quorvane-$version-windows-tests
rm -rf "$tests" "$tests.zip"
mkdir -p "$tests"
for script in run-tests.cmd run-in-sandbox.cmd; do
  sed 's/\r$//; s/$/\r/' "tests/pack/$script" >"$tests/$script"
done
cp "$stage/Quorvane.exe" "$tests/"
for program in e2e_driver.exe probe_program.exe win32_tests.exe win32_utf8_tests.exe \
               quorvane_probe.dll; do
  cp "build/win32/$program" "$tests/"
done
cp docs/windows-guide.txt "$tests/"
pack_zip "$tests" "$tests.zip" run-tests.cmd run-in-sandbox.cmd Quorvane.exe e2e_driver.exe \
  probe_program.exe win32_tests.exe win32_utf8_tests.exe quorvane_probe.dll windows-guide.txt
echo "release: $here/$tests.zip"
