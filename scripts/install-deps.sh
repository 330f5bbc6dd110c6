#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the loader. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev qt6-tools-dev qt6-l10n-tools
  libftdi1-dev libusb-1.0-0-dev
  libcli11-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth openbox fonts-dejavu-core fonts-liberation2
  librsvg2-bin lintian debootstrap
  locales procps
  qemu-system-x86 linux-image-amd64 busybox-static cpio xz-utils
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

if ((${#missing[@]})); then
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi

# The number-conversion tests read program files under a locale whose decimal separator is a
# comma; Debian installs no such locale by default.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
