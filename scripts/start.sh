#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds the two programs (no tests, no benchmarks)
# in build-release/, and starts the window; without a display, shows how to use
# the command-line tool instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANTU_TESTS=OFF -DZANTU_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"
if [ ! -x build-release/app/zantu ]; then
  echo "The window is not built (ZANTU_GUI is off); here is the command-line tool:"
  exec build-release/cli/zantu-cli --help
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "No display here (DISPLAY and WAYLAND_DISPLAY are not set), so the window cannot open."
  echo "Start it from a desktop session, or use the command-line tool, build-release/cli/zantu-cli:"
  echo
  exec build-release/cli/zantu-cli --help
fi
exec build-release/app/zantu "$@"
