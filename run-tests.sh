#!/usr/bin/env bash
# Builds every preset from scratch where needed and runs every test, the sanitizers' suite and the size check.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
# playwright-core for the page's browser tests, as pinned in its lock file.
browser_tests=tests/browser
if ! cmp -s "$browser_tests/package-lock.json" "$browser_tests/node_modules/.installed-lock.json"; then
  npm ci --prefix "$browser_tests" --no-audit --no-fund
  cp "$browser_tests/package-lock.json" "$browser_tests/node_modules/.installed-lock.json"
fi

# The image first: its build fails when it would not fit the chip (the size report is
# printed), and the image tests run it on the emulated core.
cmake --preset stm32
cmake --build --preset stm32

cmake --preset host -DQORAX_IMAGE_ELF="$PWD/build/stm32/qorax.elf"
cmake --build --preset host
ctest --preset host -j "$(nproc)"

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset asan -DQORAX_IMAGE_ELF="$PWD/build/stm32/qorax.elf"
cmake --build --preset asan
ctest --preset asan -j "$(nproc)"

# A few seconds of each fuzz harness (clang's libFuzzer): parsers, the remote-control
# window against its reply rules, serial bytes into the whole firmware.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz -j "$(nproc)"
