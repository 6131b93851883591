#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The offscreen renderer writes the window (with a program loaded) and an icon
# as PNG files of the expected sizes.
# usage: render_test.sh ZANTU_RENDER FIXTURES_DIR
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" window "$work/window.png" AT89C2051 "$2/blink.ihx"
"$1" icon 48 "$work/icon.png"

# "WIDTH HEIGHT" from a PNG's header chunk.
size() {
  [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = PNG ] || { echo "$1 is not a PNG"; return 1; }
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}
window=$(size "$work/window.png")
icon=$(size "$work/icon.png")
echo "window $window, icon $icon"
[ "$icon" = "48 48" ]
# At least the fixed client area (554 x 374) plus the menu bar.
set -- $window
[ "$1" -ge 554 ] && [ "$2" -gt 374 ]
