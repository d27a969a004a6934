#!/usr/bin/env bash
# Builds the simulator where needed and starts it with the default antenna on the port.
# With no arguments: serial link on a pseudo-terminal, the screen in the browser, the
# touch panel already calibrated. Any arguments replace those (see qorax-sim --help).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target qorax-sim >/dev/null
state="${QORAX_STATE:-$HOME/.qorax}"
if [ $# -eq 0 ]; then
  set -- --touch-cal auto --view "http:${QORAX_VIEW_PORT:-8080}"
fi
exec build/host/qorax-sim --state "$state" "$@"
