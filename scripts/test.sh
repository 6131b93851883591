#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds, and runs every test: once in a normal
# build (build/), once more under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/). Each folder keeps its own build type, so a second run builds
# only what changed; scripts/start.sh builds in build-release/ and touches
# neither.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANTU_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZANTU_SANITIZE=ON -DZANTU_TESTS=ON >/dev/null
cmake --build build-asan -j "$jobs"
# The QEMU rig (label qemu) boots a kernel once per run: the normal build's
# pass covers it, and a sanitized zantu-cli inside the emulator adds nothing.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE qemu
