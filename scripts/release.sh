#!/usr/bin/env bash
# Builds Quorvane.exe and packs it for Windows users into build/release/Quorvane-<version>-win32.zip:
# the program, 使用说明.txt (the guide, UTF-8 with a byte order mark and CRLF line ends, so that
# Notepad shows it on any Windows), SOURCE.txt (the version and the commit it was made from) and
# SHA256SUMS over the three. The same commit gives the same zip: the program carries no time
# stamp, and every entry has the same order, time and attributes wherever it is built. Entries
# are dated at the commit's time (SOURCE_DATE_EPOCH when set).
#
# A release is made from a git checkout, and from its commit alone: a work tree with changes
# (git status --porcelain, untracked files included) is refused, unless
#   QUORVANE_RELEASE_UNCOMMITTED=1  makes it anyway, with SOURCE.txt and the output saying so
#
# Signing (Authenticode, by osslsigncode), when the publisher gives a certificate:
#   QUORVANE_SIGN_PKCS12         the certificate, its chain and its key in a PKCS#12 file (.pfx)
#   QUORVANE_SIGN_PASSWORD_FILE  a file whose first line is that file's password; or else
#   QUORVANE_SIGN_PASSWORD       the password itself, in the environment
#   QUORVANE_SIGN_CA             a PEM file of CA certificates: the signed program (and its
#                                timestamp) must verify against them; unset, the chain is not
#                                checked here, and this says so
#   QUORVANE_TIMESTAMP_URL       an RFC 3161 time-stamping server; without one, the signature is
#                                no longer valid once the certificate has expired
#   QUORVANE_TIMESTAMP_SECONDS   how long the signing waits for that server (60 unless set)
# The password reaches openssl and osslsigncode through a file or a pipe, never a command line,
# and is never printed. A certificate that has expired, is not valid yet or is not for code
# signing is refused before the build. Without a certificate the package is made unsigned, and
# this says so. SHA256SUMS is made over what ships. The signed program with its signature removed
# must be the unsigned build, byte for byte (checked here), so a signed release can be checked
# against a build of its commit.
#
# A run that fails leaves no package of this version in build/release: what an earlier run left
# there is removed first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

# The release is named by the first three parts of the version (VERSION holds all four).
full_version=$(sed -n '1{/^[0-9]*\.[0-9]*\.[0-9]*\.[0-9]*$/p}' VERSION)
[ -n "$full_version" ] || { echo "release: VERSION holds no version of four numbers" >&2; exit 1; }
version=${full_version%.*}
out=build/release
stage=$out/Quorvane-$version-win32
zip=$stage.zip
tests=$out/Quorvane-$version-windows-tests
rm -rf "$stage" "$zip" "$tests" "$tests.zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

refuse() {  # refuse <words>...: says why, and ends the run with no package
  echo "release: $*" >&2
  echo "release: no package made" >&2
  rm -rf "$stage" "$zip"
  exit 1
}

source scripts/build.sh
set_up_once

# --- the commit ---------------------------------------------------------------------------------
# Not this folder's own checkout (a copy of the sources, or one inside another repository): no
# commit can be named for what is built.
top=$(git rev-parse --show-toplevel 2>&1) || true
[ "$top" = "$(pwd -P)" ] ||
  refuse "not a git checkout of its own ($top): a release names the commit it is made from;" \
    "make it from a clone of the repository"
commit=$(git rev-parse --verify HEAD)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
source_lines=("Quorvane $full_version" "commit $commit")
# Untracked files count: a build of the commit elsewhere would not have them, and one under src/
# or docs/ may be built or shipped. What .gitignore names (build/) does not.
status=$(git --no-optional-locks status --porcelain)
changes=()
[ -z "$status" ] || mapfile -t changes <<<"$status"
if [ ${#changes[@]} -eq 0 ]; then
  echo "release: made from commit $commit"
elif [ "${QUORVANE_RELEASE_UNCOMMITTED:-}" = 1 ]; then
  source_lines+=("built from a work tree with changes not in this commit")
  echo "release: made from commit $commit, WITH CHANGES NOT IN IT" \
    "(QUORVANE_RELEASE_UNCOMMITTED=1): SOURCE.txt says so"
else
  echo "release: the work tree has changes not in commit $commit (git status --porcelain):" >&2
  printf 'release:   %s\n' "${changes[@]}" >&2
  refuse "commit them (or remove the files), or set QUORVANE_RELEASE_UNCOMMITTED=1 for a" \
    "package whose SOURCE.txt says it was built with changes"
fi

# --- the signing settings, judged before the build ----------------------------------------------
# Sets password to a path the password is read from, afresh for each reader: a pipe written by
# printf (a builtin, so the password is in no process's arguments) can be read only once.
open_password() {
  if [ -n "${QUORVANE_SIGN_PASSWORD_FILE:-}" ]; then
    password=$QUORVANE_SIGN_PASSWORD_FILE
  else
    exec 3< <(printf '%s' "$QUORVANE_SIGN_PASSWORD")
    password=/dev/fd/3
  fi
}
close_password() { exec 3<&-; }

# The settings given, readable, and the signer's certificate one that Windows accepts for
# code now: valid today and for code signing (its extended key usage).
check_signing() {
  local pkcs12=$QUORVANE_SIGN_PKCS12 cert=$work/signer.pem subject from until now usage
  [ -f "$pkcs12" ] && [ -r "$pkcs12" ] || refuse "cannot read $pkcs12 (QUORVANE_SIGN_PKCS12)"
  if [ -n "${QUORVANE_SIGN_PASSWORD_FILE:-}" ]; then
    [ -f "$QUORVANE_SIGN_PASSWORD_FILE" ] && [ -r "$QUORVANE_SIGN_PASSWORD_FILE" ] ||
      refuse "cannot read $QUORVANE_SIGN_PASSWORD_FILE (QUORVANE_SIGN_PASSWORD_FILE)"
  elif [ -z "${QUORVANE_SIGN_PASSWORD+set}" ]; then
    refuse "QUORVANE_SIGN_PKCS12 is set but not its password" \
      "(QUORVANE_SIGN_PASSWORD_FILE or QUORVANE_SIGN_PASSWORD)"
  fi
  if [ -n "${QUORVANE_SIGN_CA:-}" ]; then
    [ -f "$QUORVANE_SIGN_CA" ] && [ -r "$QUORVANE_SIGN_CA" ] ||
      refuse "cannot read $QUORVANE_SIGN_CA (QUORVANE_SIGN_CA)"
  fi
  [[ $stamp_seconds =~ ^[1-9][0-9]*$ ]] ||
    refuse "QUORVANE_TIMESTAMP_SECONDS is \"$stamp_seconds\", not a number of seconds"
  # -legacy also reads files whose certificates are under RC2, as older Windows exports them.
  open_password
  if ! openssl pkcs12 -legacy -in "$pkcs12" -nokeys -clcerts -passin "file:$password" \
       -out "$cert" 2>"$work/pkcs12.log"; then
    close_password
    sed 's/^/release: openssl: /' "$work/pkcs12.log" >&2
    refuse "cannot read the certificate out of $pkcs12 (QUORVANE_SIGN_PKCS12): a wrong password?"
  fi
  close_password
  grep -q 'BEGIN CERTIFICATE' "$cert" || refuse "$pkcs12 holds no certificate of its key"
  subject=$(openssl x509 -in "$cert" -noout -subject -nameopt compat)
  subject=${subject#subject=}
  from=$(openssl x509 -in "$cert" -noout -startdate -dateopt iso_8601)
  from=${from#notBefore=}
  until=$(openssl x509 -in "$cert" -noout -enddate -dateopt iso_8601)
  until=${until#notAfter=}
  now=$(date +%s)
  [ "$(date -d "$from" +%s)" -le "$now" ] ||
    refuse "the certificate $subject is not valid yet: valid from $from until $until"
  [ "$(date -d "$until" +%s)" -gt "$now" ] ||
    refuse "the certificate $subject has expired: valid from $from until $until"
  # The purposes, as "Code Signing, Time Stamping" on the line after the extension's name.
  usage=$(openssl x509 -in "$cert" -noout -ext extendedKeyUsage | sed -n '2s/^ *//p')
  [[ ", $usage, " == *", Code Signing, "* ]] ||
    refuse "the certificate $subject is not for code signing: its extended key usage is" \
      "${usage:-not given} (no codeSigning), and Windows would not accept the signature"
  echo "release: signing with the certificate $subject, valid from $from until $until," \
    "for code signing"
}

stamp_url=${QUORVANE_TIMESTAMP_URL:-}
stamp_seconds=${QUORVANE_TIMESTAMP_SECONDS:-60}
[ -z "${QUORVANE_SIGN_PKCS12:-}" ] || check_signing

# --- the build ----------------------------------------------------------------------------------
# The test pack's programs too, unless asked not to (the release check's second build, which
# compares only the users' zip).
pack_programs=()
[ "${QUORVANE_TEST_PACK:-1}" = 0 ] ||
  pack_programs=(e2e_driver probe_program win32_tests win32_utf8_tests quorvane_probe)
build_preset win32 Quorvane "${pack_programs[@]}"

# Signs <unsigned> into <signed>, or ends the run with no package: a wrong password, a time-stamping
# server that does not answer in time, a signature that does not come off as the very bytes it was
# put on, or one that does not verify against QUORVANE_SIGN_CA.
sign_program() {  # sign_program <unsigned> <signed>
  local ca=${QUORVANE_SIGN_CA:-} timestamp=() checked=() rc=0
  if [ -n "$stamp_url" ]; then
    timestamp=(-ts "$stamp_url")
    echo "release: asking $stamp_url for a timestamp (up to $stamp_seconds s," \
      "QUORVANE_TIMESTAMP_SECONDS)"
  fi
  # osslsigncode has no time limit of its own: a server that takes the request and never answers
  # would hold it for ever.
  open_password
  timeout -k 5 "$stamp_seconds" osslsigncode sign -pkcs12 "$QUORVANE_SIGN_PKCS12" \
    -readpass "$password" -h sha256 -n Quorvane -i https://qvane.test "${timestamp[@]}" \
    -in "$1" -out "$2" >"$work/sign.log" 2>&1 || rc=$?
  close_password
  if [ $rc -ne 0 ]; then
    sed 's/^/release: osslsigncode: /' "$work/sign.log" >&2
    if [ $rc -eq 124 ] && [ -n "$stamp_url" ]; then
      refuse "no timestamp: $stamp_url did not answer within $stamp_seconds s" \
        "(QUORVANE_TIMESTAMP_SECONDS)"
    fi
    refuse "signing failed"
  fi
  if ! osslsigncode remove-signature -in "$2" -out "$work/unsigned.exe" >"$work/remove.log" 2>&1 ||
     ! cmp -s "$1" "$work/unsigned.exe"; then
    refuse "the signed program without its signature is not the unsigned build"
  fi
  if [ -n "$ca" ]; then
    checked=(-CAfile "$ca")
    [ -z "$stamp_url" ] || checked+=(-TSA-CAfile "$ca")
    if ! osslsigncode verify "${checked[@]}" -in "$2" >"$work/verify.log" 2>&1; then
      grep -iE 'error|fail' "$work/verify.log" | sed 's/^[[:space:]]*/release: osslsigncode: /' >&2
      refuse "the signed Quorvane.exe does not verify against the CAs in $ca (QUORVANE_SIGN_CA)"
    fi
  else
    osslsigncode verify -in "$2" >"$work/verify.log" 2>&1 || true
  fi
  # Who signed, as a user's Windows will name the publisher.
  echo "release: Quorvane.exe signed by$(grep -m1 -o 'Subject: .*' "$work/verify.log" | cut -c9-)"
  if [ -n "$ca" ]; then
    echo "release: it verifies against the CAs in $ca (QUORVANE_SIGN_CA)${stamp_url:+, its timestamp too}"
  else
    echo "release: the certificate's chain was NOT checked (QUORVANE_SIGN_CA not set): whether" \
      "Windows trusts the signer is not known here"
  fi
  if [ -z "$stamp_url" ]; then
    echo "release: no timestamp (QUORVANE_TIMESTAMP_URL not set): the signature stops being" \
      "valid when the certificate expires"
  else
    echo "release: timestamped by $stamp_url"
  fi
}

# --- the package --------------------------------------------------------------------------------
mkdir -p "$stage"
if [ -n "${QUORVANE_SIGN_PKCS12:-}" ]; then
  sign_program build/win32/Quorvane.exe "$stage/Quorvane.exe"
else
  echo "release: Quorvane.exe NOT signed: no certificate given (QUORVANE_SIGN_PKCS12);" \
    "Windows will name no publisher"
  cp build/win32/Quorvane.exe "$stage/Quorvane.exe"
fi
{ printf '\xEF\xBB\xBF'; sed 's/\r$//; s/$/\r/' docs/windows-guide.txt; } >"$stage/使用说明.txt"
# CRLF in both, for Notepad (older ones show a file of LF ends as one line); sha256sum -c reads
# CRLF lines too.
printf '%s\r\n' "${source_lines[@]}" >"$stage/SOURCE.txt"
(cd "$stage" && sha256sum Quorvane.exe 使用说明.txt SOURCE.txt | sed 's/$/\r/' >SHA256SUMS)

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
pack_zip "$stage" "$zip" Quorvane.exe 使用说明.txt SOURCE.txt SHA256SUMS
echo "release: $here/$zip"

# The Windows test pack, for a publisher to prove the release on Windows (run-tests.cmd) and for
# the test command to run under Wine: the program as it ships, the Windows test programs and
# what they read, the end-to-end driver and its stand-in. Never part of the users' zip.
[ "${QUORVANE_TEST_PACK:-1}" != 0 ] || exit 0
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
