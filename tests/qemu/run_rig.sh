#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Boots Debian's kernel under QEMU (TCG) with an emulated ISA parallel port at
# 0x378, runs the scenario list in the guest, and leaves in OUT:
#   port.trace   QEMU's trace of every write to the parallel port
#   guest/NAME/  each scenario's stdout, stderr, rc and the files it wrote
#   console.log  the guest's console
#   run_rig.sh ZANTU_CLI SCENARIOS FILES_DIR OUT
# Exit 77 (skip) when QEMU or the kernel is missing. ZANTU_RIG_QEMU_ARGS adds
# options to QEMU's command line (bench/timer_rig.sh: -icount).
set -euo pipefail
cli=$(realpath "$1") scenarios=$(realpath "$2") files=$(realpath "$3") out=$(realpath -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v qemu-system-x86_64 >/dev/null; then
  echo "qemu-system-x86_64 is not installed: it comes with the Debian package qemu-system-x86 (scripts/deps.sh --test)"
  exit 77
fi
for tool in busybox cpio; do
  if ! command -v $tool >/dev/null; then
    pkg=$tool; [ $tool = busybox ] && pkg=busybox-static
    echo "$tool is not installed: it comes with the Debian package $pkg (scripts/deps.sh --test)"
    exit 77
  fi
done
busybox=$(command -v busybox)
if ldd "$busybox" >/dev/null 2>&1; then  # a dynamic one would need its libraries in the guest
  echo "busybox is not the static one: install the Debian package busybox-static (scripts/deps.sh --test)"
  exit 77
fi
kernel=$(ls -d "$("$here"/kernel_dir.sh)"/linux-image-*/complete 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$kernel" ]; then
  echo "no kernel for the QEMU rig: the Debian package linux-image-amd64's kernel is fetched by" \
       "scripts/deps.sh --test (tests/qemu/fetch_kernel.sh)"
  exit 77
fi
kernel=$(dirname "$kernel")

rm -rf "$out"
mkdir -p "$out/root/bin" "$out/root/lib/modules" "$out/guest"
root=$out/root
cp "$busybox" "$root/bin/busybox"
cp "$here/guest_init.sh" "$root/init"
cp "$scenarios" "$root/scenarios"
cp "$cli" "$root/bin/zantu-cli"
cp "$kernel"/*.ko "$root/lib/modules/"
cp -r "$files"/. "$root/"
# The shared libraries of zantu-cli and of any benchmark brought along, at
# the paths the loader looks them up by.
for lib in $(for exe in "$cli" "$files"/bench_*; do [ -f "$exe" ] && ldd "$exe"; done | grep -o '/[^ :]*' | sort -u); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1 >"$out/initramfs.gz")
rm -rf "$root"

timeout "${ZANTU_RIG_TIMEOUT:-600}" qemu-system-x86_64 -accel tcg -M pc -m 256 -smp 1 -nodefaults -display none \
  -no-reboot -kernel "$kernel/vmlinuz" -initrd "$out/initramfs.gz" \
  -append "console=ttyS0 quiet panic=-1" \
  -chardev file,id=lp,path="$out/lp.out" -device isa-parallel,chardev=lp,iobase=0x378,irq=7 \
  -serial file:"$out/console.log" -serial file:"$out/guest.tar" \
  -trace parallel_ioport_write,file="$out/port.trace" ${ZANTU_RIG_QEMU_ARGS:-}
tar x -C "$out/guest" -f "$out/guest.tar"
