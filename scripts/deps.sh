#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that are missing. With --test, also what the
# tests need (8051 compiler and srec_cat for real HEX files, Xvfb for screenshots
# and, with openbox, xdotool and xprop, for the window tests on a real X server,
# sigrok-cli to read the waveform files back, the checkers of the desktop
# entry, the MIME type, the AppStream metadata and
# the manual pages, QEMU with busybox and cpio for the rig that boots Debian's
# kernel, whose package is fetched too). Qt's own Chinese texts (file
# dialogs, standard buttons) come from qt6-translations-l10n.
set -euo pipefail
packages=(build-essential cmake ninja-build qt6-base-dev qt6-tools-dev qt6-l10n-tools libqt6svg6 libgtest-dev
          libxkbcommon-dev fonts-wqy-microhei fonts-liberation qt6-translations-l10n)
if [ "${1:-}" = "--test" ]; then
  packages+=(sdcc srecord libbenchmark-dev desktop-file-utils appstream groff-base man-db libxml2-utils
             shared-mime-info sigrok-cli xvfb xauth openbox xdotool x11-utils qemu-system-x86 busybox-static cpio)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The QEMU rig's kernel: downloaded once into a cache, never installed.
if [ "${1:-}" = "--test" ]; then
  "$(dirname "$0")"/../tests/qemu/fetch_kernel.sh || echo "QEMU rig: no kernel fetched; its test will skip" >&2
fi
