#!/bin/busybox sh
# SPDX-License-Identifier: GPL-2.0-or-later
# /init of the QEMU rig's guest. Runs each line "NAME<TAB>COMMAND" of
# /scenarios in /out/NAME (stdout, stderr, rc, uptime), between two markers that the
# host finds in QEMU's trace of the parallel port: writes to base + 7, a
# register that an SPP port has not and the board does not see. Then sends
# /out to the host as a tar stream over ttyS1 and powers off.
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /run/lock /tmp /out
poke() { printf "\\$(printf %o "$1")" | dd of=/dev/port bs=1 seek=$((0x37f)) count=1 2>/dev/null; }
mark() { poke "$1"; poke "$2"; }
n=1
while IFS='	' read -r name cmd; do
  [ -z "$name" ] && continue
  mkdir -p "/out/$name"
  mark 90 $n
  read -r start _ </proc/uptime
  (cd "/out/$name" && sh -c "$cmd" >stdout 2>stderr; echo $? >rc)
  read -r end _ </proc/uptime
  echo "$start $end" >"/out/$name/uptime"
  mark 165 $n
  n=$((n + 1))
done </scenarios
dmesg >/out/dmesg
stty -F /dev/ttyS1 raw -echo
tar c -C /out . >/dev/ttyS1
sync
poweroff -f
