#!/usr/bin/env bash
# Builds the simulator where needed and starts it with the default antenna on the port.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target qorax-sim
exec build/host/qorax-sim --state "${QORAX_STATE:-$HOME/.qorax}" "$@"
