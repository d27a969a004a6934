#!/usr/bin/env bash
# Builds both presets from scratch where needed and runs every test and the size check.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh

# The image first: its build fails when it would not fit the chip (the size report is
# printed), and the image tests run it on the emulated core.
cmake --preset stm32
cmake --build --preset stm32

cmake --preset host -DQORAX_IMAGE_ELF="$PWD/build/stm32/qorax.elf"
cmake --build --preset host
ctest --preset host -j "$(nproc)"
