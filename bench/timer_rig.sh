#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs bench_timer_path in the QEMU rig (tests/qemu): Debian's kernel with no
# parport module loaded, so 0x378 is direct I/O and channel 2 is QEMU's 8254.
#   bench/timer_rig.sh BUILD_DIR [MARGIN_US ...]
# Needs what the rig needs (scripts/deps.sh --test); prints the benchmark's
# figures and the guest's wall time. On a busy host the emulator's processor
# is paused for milliseconds at a time, which the guest sees as late
# wake-ups; ZANTU_RIG_QEMU_ARGS='-icount shift=3,sleep=on' makes the guest's
# clock count instructions instead, so the figures are the timer path's own.
set -euo pipefail
build=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
cp "$build/bench/bench_timer_path" "$work/files/"
printf 'timer_path\t/bench_timer_path 0x378 %s\n' "$*" >"$work/scenarios"
"$here/../tests/qemu/run_rig.sh" "$build/cli/zantu-cli" "$work/scenarios" "$work/files" "$work/out"
cat "$work/out/guest/timer_path/stdout" "$work/out/guest/timer_path/stderr"
read -r start end <"$work/out/guest/timer_path/uptime"
echo "guest time: $start s to $end s"
