#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that are missing. With --test, also what the
# tests need (8051 compiler and srec_cat for real HEX files, Xvfb for screenshots,
# the checkers of the desktop entry, the MIME type and the manual pages).
set -euo pipefail
packages=(build-essential cmake ninja-build qt6-base-dev qt6-tools-dev qt6-l10n-tools libqt6svg6 libgtest-dev
          libxkbcommon-dev fonts-wqy-microhei fonts-liberation)
if [ "${1:-}" = "--test" ]; then
  packages+=(sdcc srecord libbenchmark-dev desktop-file-utils groff-base man-db libxml2-utils shared-mime-info)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
