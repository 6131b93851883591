#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Reads the installed udev rule the way udev matches it: which devices it
# fires for, and that the command it runs is a valid zantu-cli reset.
# usage: udev_rule_test.sh RULE_FILE ZANTU_CLI INSTALLED_ZANTU_CLI
set -u
rule_file=$1
cli=$2
installed=$3
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mapfile -t rules < <(grep -v '^[[:space:]]*\(#\|$\)' "$rule_file")
[[ ${#rules[@]} -eq 1 ]] || { echo "FAIL: expected one rule, found ${#rules[@]}"; exit 1; }

# KEY{attr}OP"value" pairs, comma-separated, as udev reads them.
declare -A match assign
rest=${rules[0]}
pair='^[[:space:]]*([A-Z_]+(\{[^}]*\})?)(==|!=|\+=|-=|:=|=)"([^"]*)"[[:space:]]*(,|$)'
while [[ -n $rest ]]; do
  [[ $rest =~ $pair ]] || { echo "FAIL: cannot read the rule at: $rest"; exit 1; }
  case ${BASH_REMATCH[3]} in
    == | !=) match[${BASH_REMATCH[1]}]="${BASH_REMATCH[3]}${BASH_REMATCH[4]}" ;;
    *) assign[${BASH_REMATCH[1]}]=${BASH_REMATCH[4]} ;;
  esac
  rest=${rest:${#BASH_REMATCH[0]}}
done

[[ ${match[ACTION]-} == '==add' ]] || fail "ACTION is '${match[ACTION]-}'"
# ppdev's class device is the one with the /dev/parportN node.
[[ ${match[SUBSYSTEM]-} == '==ppdev' ]] || fail "SUBSYSTEM is '${match[SUBSYSTEM]-}'"
[[ ${#match[@]} -eq 3 ]] || fail "matches on more than ACTION, SUBSYSTEM and KERNEL: ${!match[*]}"
kernel=${match[KERNEL]#==}
for name in parport0 parport3 parport12; do
  # shellcheck disable=SC2053 # udev's KERNEL value is a glob, as bash's == takes it
  [[ $name == $kernel ]] || fail "KERNEL '$kernel' does not match $name"
done
for name in lp0 parport ppdev; do
  # shellcheck disable=SC2053
  [[ $name == $kernel ]] && fail "KERNEL '$kernel' matches $name"
done

read -r -a run <<<"${assign[RUN]-}"
[[ ${run[0]-} == "$installed" ]] || fail "RUN starts with '${run[0]-}', not $installed"
[[ " ${run[*]} " == *" -p /dev/%k "* ]] || fail "RUN does not name the port by its node: ${run[*]}"
[[ ${run[-1]-} == reset ]] || fail "RUN does not end in reset: ${run[*]}"

# The same command line, on the simulated board: it must run and succeed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=("${run[@]:1}")
args=("${args[@]/\/dev\/%k/sim}")
out=$(ZANTU_LOCK_DIR=$work "$cli" "${args[@]}" 2>&1) || fail "'zantu-cli ${args[*]}' failed: $out"
[[ -z $out ]] || fail "'zantu-cli ${args[*]}' said: $out"

[[ $failures -eq 0 ]] && echo "the udev rule matches ppdev's parport nodes and runs zantu-cli reset"
exit $((failures > 0))
