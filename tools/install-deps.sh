#!/usr/bin/env bash
# Installs the Debian packages the build needs, if any are missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config googletest libgtest-dev libpng-dev libcli11-dev libcpp-httplib-dev
          nlohmann-json3-dev libfreetype-dev fonts-dejavu-core gcc-arm-none-eabi libnewlib-arm-none-eabi
          libstdc++-arm-none-eabi-newlib python3 clang-14 libclang-rt-14-dev chromium nodejs)

# The emulated core that runs the chip's image.
packages+=(libunicorn-dev libelf-dev)

# The PC program's plots and distance to fault.
packages+=(libcairo2-dev libfftw3-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's npm is a package of its own; other builds of nodejs bring theirs and conflict with it.
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
