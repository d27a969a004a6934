#!/usr/bin/env bash
# Builds the simulator where needed and starts it with the default antenna on the port.
# With no arguments: serial link on a pseudo-terminal, the screen in the browser, the
# touch panel already calibrated. Any arguments replace those (see qorax-sim --help).
# A first argument --image builds the chip's image too and runs it on the emulated
# core instead of the firmware built for the PC; the arguments after it, or the
# defaults, follow.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
image=()
if [ "${1:-}" = "--image" ]; then
  shift
  cmake --preset stm32 >/dev/null
  cmake --build --preset stm32 >/dev/null
  image=(--image build/stm32/qorax.elf)
fi
cmake --preset host >/dev/null
cmake --build --preset host --target qorax-sim >/dev/null
state="${QORAX_STATE:-$HOME/.qorax}"
if [ $# -eq 0 ]; then
  set -- --touch-cal auto --view "http:${QORAX_VIEW_PORT:-8080}"
fi
exec build/host/qorax-sim --state "$state" "${image[@]}" "$@"
