#!/usr/bin/env bash
# Builds the simulator where needed and starts it with the default antenna on the port:
# the state in ~/.qorax (or $QORAX_STATE), the serial link on a pseudo-terminal with a
# link to it in the state folder, the screen in the browser, the touch panel already
# calibrated. Arguments are added to these, replacing only the options they name, e.g.
# --load r:75 or --serial tcp:5000 (see qorax-sim --help).
# A first argument --image without a file builds the chip's image too and runs it on the
# emulated core instead of the firmware built for the PC.
# A first argument --panel walks the simulator to its remote-control window and starts the
# PC program's panel against it (qorax serve, $QORAX_PANEL or 127.0.0.1:8090): one Ctrl-C
# ends both.
set -euo pipefail
cd "$(dirname "$0")"

panel=""
if [ "${1:-}" = "--panel" ]; then
  panel="${QORAX_PANEL:-127.0.0.1:8090}"
  shift
fi

# The options the arguments name, as --name whether given as --name VALUE or --name=VALUE.
named=" "
state="${QORAX_STATE:-$HOME/.qorax}"
serial=""
previous=""
for arg in "$@"; do
  case "$arg" in
    --*=*) named+="${arg%%=*} " ;;
    --*) named+="$arg " ;;
  esac
  case "$arg" in
    --state=*) state="${arg#--state=}" ;;
    --serial=*) serial="${arg#--serial=}" ;;
    *) [ "$previous" = "--state" ] && state="$arg"
       [ "$previous" = "--serial" ] && serial="$arg" ;;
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
if [ -z "$panel" ]; then
  exec build/host/qorax-sim "${options[@]}" "${image[@]}" "$@"
fi

# The panel's port: the simulator's serial line as the PC program names it.
case "${serial:-pty:$state/ttyQORAX}" in
  tcp:*) port="tcp:127.0.0.1:${serial#tcp:}" ;;
  pty:*) port="${serial:-pty:$state/ttyQORAX}"; port="${port#pty:}" ;;
  *) echo "run-simulator: --panel needs the serial line on tcp:PORT or pty:LINK" >&2; exit 2 ;;
esac
cmake --build --preset host --target qorax 2>&1 | awk '
  /Re-checking globbed directories|Re-running CMake|no work to do/ { next }
  !said { print "run-simulator: building qorax in build/host"; said = 1 }
  { print; fflush() }' >&2
build/host/qorax-sim "${options[@]}" --window remote-control "${image[@]}" "$@" &
sim=$!
# Until the window answers, the panel says so and knocks again.
build/host/qorax --port "$port" serve --listen "$panel" &
qorax=$!
# Ctrl-C reaches both; either ending ends the other.
trap 'kill -INT "$qorax" "$sim" 2>/dev/null || true' INT TERM
wait -n "$sim" "$qorax" || true
kill -INT "$qorax" "$sim" 2>/dev/null || true
wait "$sim" "$qorax" 2>/dev/null || true
