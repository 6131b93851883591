#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fetches the kernel that the QEMU rig boots: the one package that Debian's
# linux-image-amd64 depends on, downloaded (never installed) and unpacked,
# keeping only the kernel image and the four parallel-port modules. Reruns
# find the folder filled and do nothing.
#   fetch_kernel.sh [CACHE]   (default: the folder kernel_dir.sh names)
set -euo pipefail
here=$(dirname "$0")
cache=${1:-$("$here"/kernel_dir.sh)}
pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
if [ -z "$pkg" ]; then
  echo "fetch_kernel.sh: apt knows no linux-image-amd64 (run apt-get update)" >&2
  exit 1
fi
dest=$cache/$pkg
[ -f "$dest/complete" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt-get download hands the file to the _apt user
# apt-get download writes into the current folder.
(cd "$work" && { apt-get download -qq "$pkg" 2>/dev/null || { apt-get update -qq && apt-get download -qq "$pkg"; }; })
dpkg-deb -x "$work"/"$pkg"_*.deb "$work/x"
rm -rf "$dest"
mkdir -p "$dest"
cp "$work"/x/boot/vmlinuz-* "$dest/vmlinuz"
for m in drivers/parport/parport.ko drivers/parport/parport_pc.ko drivers/char/ppdev.ko drivers/char/lp.ko; do
  cp "$work"/x/lib/modules/*/kernel/"$m" "$dest/"
done
touch "$dest/complete"
echo "kernel $pkg in $dest"
