# SPDX-License-Identifier: GPL-2.0-or-later
# bash completion for zantu-cli: commands, options, device names, ports,
# file formats, lock features and files.

# Device names come from the program itself ('devices' lists one per line
# after a heading), so the list never falls behind the device table.
_zantu_cli_devices() {
  "$1" devices 2>/dev/null | awk 'NR > 1 && $1 ~ /^[A-Z0-9]+$/ { print $1 }'
}

_zantu_cli_ports() {
  local node
  printf '%s\n' lpt1 lpt2 lpt3 sim
  for node in /dev/parport[0-9]*; do
    [ -e "$node" ] && printf '%s\n' "$node"
  done
}

_zantu_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]}
  local commands='read blank verify program compare batch erase lock signature detect devices ports reset'
  local options='-d --device -p --port -f --format -F --force -l --lock -o --output
                 -q --quiet -v --verbose -h --help --version
                 --sim-chip --sim-fault --sim-realtime --sim-chip-dir --trace --vcd --vcd-format
                 --log --serial --count'
  local value_of=''

  # --option=value completes the value after the '='.
  if [[ $cur == --*=* ]]; then
    value_of=${cur%%=*}
    cur=${cur#*=}
  elif [[ $prev == -* && $prev != -*=* ]]; then
    value_of=$prev
  fi

  local IFS=$'\n'
  case $value_of in
    -d | --device)
      COMPREPLY=($(compgen -W "$(_zantu_cli_devices "$program")" -- "${cur^^}"))
      return ;;
    -p | --port)
      COMPREPLY=($(compgen -W "$(_zantu_cli_ports)" -- "$cur"))
      return ;;
    -f | --format)
      COMPREPLY=($(compgen -W $'ihex\nbin\nsrec' -- "$cur"))
      return ;;
    -l | --lock)
      # A comma list: complete the last item.
      local done=''
      [[ $cur == *,* ]] && done=${cur%,*},
      COMPREPLY=($(compgen -P "$done" -W $'1\n2\n3\nisp' -- "${cur##*,}"))
      return ;;
    --sim-fault)
      COMPREPLY=($(compgen -W $'no-chip\nno-board\nstuck:' -- "$cur"))
      [[ ${COMPREPLY[0]} == stuck: ]] && compopt -o nospace 2>/dev/null
      return ;;
    --vcd-format)
      COMPREPLY=($(compgen -W $'wires\nbuses' -- "$cur"))
      return ;;
    -o | --output | --sim-chip | --trace | --vcd | --log)
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    --sim-chip-dir)
      COMPREPLY=($(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    --serial | --count)
      return ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "${options//[[:space:]]/$'\n'}" -- "$cur"))
    return
  fi

  # The command, once; after verify, program, compare or batch, the file.
  local word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in
      verify | program | compare | batch)
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
        return ;;
      read | blank | erase | lock | signature | detect | devices | ports | reset)
        return ;;
    esac
  done
  COMPREPLY=($(compgen -W "${commands// /$'\n'}" -- "$cur"))
}

complete -F _zantu_cli zantu-cli
