#!/usr/bin/env bash
# Builds the simulator where needed and starts it with the default antenna on the port:
# the state in ~/.qorax (or $QORAX_STATE), the serial link on a pseudo-terminal with a
# link to it in the state folder, the screen in the browser, the touch panel already
# calibrated. Arguments are added to these, replacing only the options they name, e.g.
# --load r:75 or --serial tcp:5000 (see qorax-sim --help).
# A first argument --image without a file builds the chip's image too and runs it on the
# emulated core instead of the firmware built for the PC.
set -euo pipefail
cd "$(dirname "$0")"

# The options the arguments name, as --name whether given as --name VALUE or --name=VALUE.
named=" "
state="${QORAX_STATE:-$HOME/.qorax}"
previous=""
for arg in "$@"; do
  case "$arg" in
    --*=*) named+="${arg%%=*} " ;;
    --*) named+="$arg " ;;
  esac
  case "$arg" in
    --state=*) state="${arg#--state=}" ;;
    *) [ "$previous" = "--state" ] && state="$arg" ;;
  esac
  previous="$arg"
done

defaults=(--state "$state" --touch-cal auto --view "http:${QORAX_VIEW_PORT:-8080}" --serial "pty:$state/ttyQORAX")
options=()
for ((i = 0; i < ${#defaults[@]}; i += 2)); do
  [[ "$named" == *" ${defaults[i]} "* ]] || options+=("${defaults[i]}" "${defaults[i + 1]}")
done

tools/install-deps.sh
image=()
if [ "${1:-}" = "--image" ] && [[ "${2:---}" == --* ]]; then
  shift
  cmake --preset stm32 >/dev/null
  cmake --build --preset stm32 >/dev/null
  image=(--image build/stm32/qorax.elf)
fi
cmake --preset host >/dev/null
# Ninja's own lines for a build that has work to do, after a word of what is going on.
cmake --build --preset host --target qorax-sim 2>&1 | awk '
  /Re-checking globbed directories|Re-running CMake|no work to do/ { next }
  !said { print "run-simulator: building qorax-sim in build/host (a first build takes about half a minute)"; said = 1 }
  { print; fflush() }' >&2
mkdir -p "$state"
exec build/host/qorax-sim "${options[@]}" "${image[@]}" "$@"
