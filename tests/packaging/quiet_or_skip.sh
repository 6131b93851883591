#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a checker and passes only when it succeeds without a word on standard
# error (groff and man print warnings but still succeed). A checker that is
# not installed skips the test (status 77).
command -v "$1" >/dev/null 2>&1 || { echo "$1 is not installed: skipped"; exit 77; }
errors=$("$@" 2>&1 >/dev/null)
status=$?
if [ $status -ne 0 ] || [ -n "$errors" ]; then
  printf '%s\n' "$errors"
  echo "$1 failed (status $status)"
  exit 1
fi
