#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a command on an X server of its own (Xvfb) with the openbox window
# manager, as a desktop would run the window: with keyboard grabs, focus
# passed on by the window manager, and a title bar that sends
# WM_DELETE_WINDOW. Both are ended afterwards, however the command ends.
# Exit 77 (skipped) names the Debian package of a tool that is missing.
set -u
for need in Xvfb:xvfb openbox:openbox xdotool:xdotool xprop:x11-utils; do
  if ! command -v "${need%%:*}" >/dev/null 2>&1; then
    echo "skipped: ${need%%:*} is missing (Debian package ${need#*:})"
    exit 77
  fi
done

work=$(mktemp -d) || exit 1
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# -displayfd: the server picks a free display and says which once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

HOME="$work" XDG_CONFIG_HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it has named itself on the root window.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if [ $i -ge 100 ]; then
    echo "openbox did not start:" >&2
    cat "$work/openbox.log" >&2
    exit 1
  fi
  sleep 0.1
  i=$((i + 1))
done

XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb "$@"
