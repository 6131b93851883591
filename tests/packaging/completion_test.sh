#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Completes command lines with the installed completion function, as bash
# would at a Tab, and compares what it offers.
# usage: completion_test.sh COMPLETION_FILE ZANTU_CLI
set -u
source "$1"
cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch blink.hex blink.bin notes.txt
failures=0

# expect "WORDS..." "EXPECTED" : the last word is the one being completed
# (empty when the line ends in a blank).
expect() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_WORDS[0]=$cli
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _zantu_cli
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  if [[ "$got" != "$2 " ]]; then
    echo "FAIL: '$1' offered '$got', expected '$2 '"
    failures=$((failures + 1))
  fi
}

expect "zantu-cli -d AT89C5" "AT89C51 AT89C51RC AT89C52 AT89C55 AT89C55WD"
expect "zantu-cli --device d87" "D87C51 D87C52"
expect "zantu-cli --device=AT89S5" "AT89S51 AT89S52 AT89S53"
expect "zantu-cli -p lpt" "lpt1 lpt2 lpt3"
expect "zantu-cli --port s" "sim"
expect "zantu-cli -f " "bin ihex srec"
expect "zantu-cli -l 1,2,i" "1,2,isp"
expect "zantu-cli --sim-fault no-" "no-board no-chip"
expect "zantu-cli -d AT89C2051 b" "batch blank"
expect "zantu-cli -d AT89C2051 " "batch blank compare detect devices erase lock ports program read reset signature verify"
expect "zantu-cli -d AT89C2051 compare blink." "blink.bin blink.hex"
expect "zantu-cli -p sim de" "detect devices"
expect "zantu-cli -d AT89C2051 program blink." "blink.bin blink.hex"
expect "zantu-cli -o no" "notes.txt"
expect "zantu-cli -d AT89C2051 blank " ""
expect "zantu-cli -p /dev/parport0 reset " ""
expect "zantu-cli --sim-r" "--sim-realtime"
expect "zantu-cli --ver" "--verbose --version"

# Every device the program lists is offered, and nothing else.
listed=$("$cli" devices | awk 'NR > 1 { print $1 }' | sort | tr '\n' ' ')
expect "zantu-cli -d " "${listed% }"
[[ $(wc -w <<<"$listed") -eq 15 ]] || { echo "FAIL: the device list has not 15 names: $listed"; failures=$((failures + 1)); }

[[ $failures -eq 0 ]] && echo "all completions as expected"
exit $((failures > 0))
