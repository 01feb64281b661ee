#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (run as root). Quick when all is present.
set -euo pipefail

packages=(cmake make g++ clang googletest libgtest-dev libbenchmark-dev
          g++-mingw-w64-i686-posix wine wine32:i386 wine64 xvfb xauth x11-utils
          fonts-wqy-microhei fonts-wine imagemagick locales icoutils python3
          libclang-rt-14-dev unzip osslsigncode openssl)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm, for the workflow's linter: Debian's, only where there is none (a Node.js of another
# source brings its own).
command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "setup: run as root to install: ${missing[*]}" >&2; exit 1; }
  # Without the i386 architecture there is no 32-bit Wine, and 64-bit Wine cannot start our program.
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine decodes file names and arguments through the Unix locale, and takes the ANSI code page
# from its name: the tests run under Chinese (936), Western (1252), Japanese (932), Korean (949)
# and Traditional Chinese (950) ones.
missing_locales=()
for wanted in zh_CN en_US ja_JP ko_KR zh_TW; do
  locale -a 2>/dev/null | grep -qi "^$wanted\.utf-\?8$" || missing_locales+=("$wanted")
done
if [ ${#missing_locales[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] ||
    { echo "setup: run as root to generate the locales ${missing_locales[*]} (UTF-8)" >&2; exit 1; }
  for wanted in "${missing_locales[@]}"; do
    sed -i "s/^# *$wanted.UTF-8 UTF-8/$wanted.UTF-8 UTF-8/" /etc/locale.gen
    grep -q "^$wanted.UTF-8 UTF-8" /etc/locale.gen || echo "$wanted.UTF-8 UTF-8" >> /etc/locale.gen
  done
  locale-gen
fi
