#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (run as root). Quick when all is present.
set -euo pipefail

packages=(cmake make g++ clang googletest libgtest-dev libbenchmark-dev
          g++-mingw-w64-i686-posix wine wine32:i386 xvfb xauth x11-utils
          fonts-wqy-microhei fonts-wine imagemagick locales icoutils python3
          libclang-rt-14-dev unzip)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "setup: run as root to install: ${missing[*]}" >&2; exit 1; }
  # Without the i386 architecture there is no 32-bit Wine, and 64-bit Wine cannot start our program.
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine decodes Chinese file names and arguments through the Unix locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  [ "$(id -u)" -eq 0 ] || { echo "setup: run as root to generate the zh_CN.UTF-8 locale" >&2; exit 1; }
  sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi
