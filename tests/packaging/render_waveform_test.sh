#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's waveform picture can be remade as it says: one byte programmed
# on the simulated board with --vcd, drawn by the renderer; a file without a
# program pulse is refused.
# usage: render_waveform_test.sh ZANTU_RENDER ZANTU_CLI
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf ':01000000A55A\r\n:00000001FF\r\n' > "$work/one.hex"
"$2" -d AT89C2051 -p sim -q --vcd "$work/one.vcd" program "$work/one.hex"
"$1" waveform "$work/one.vcd" "$work/wave.png"
[ "$(od -An -c -j1 -N3 "$work/wave.png" | tr -d ' ')" = PNG ]
"$2" -d AT89C2051 -p sim -q --vcd "$work/blank.vcd" blank
if "$1" waveform "$work/blank.vcd" "$work/none.png" 2>"$work/err"; then
  echo "a run without a program pulse was drawn"; exit 1
fi
grep -q "no program pulse with Vpp on" "$work/err"
[ ! -e "$work/none.png" ]
