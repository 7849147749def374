#!/usr/bin/env bash
# Installs every Debian package the project needs, when missing. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  libzmq3-dev libczmq-dev libjansson-dev zlib1g-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  python3-dev python3-pytest python3-zmq
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 net-tools util-linux procps psmisc
  clang libclang-rt-14-dev clang-format
  fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi

# With --arm, also what the 32-bit ARM (armhf) builds need: Debian's cross
# compiler and qemu-user on this machine, and the armhf libraries unpacked
# under build/ (scripts/armhf-sysroot.sh), never installed into this
# machine's own package database.
if [ "${1:-}" = "--arm" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  ARM_PACKAGES=(gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf qemu-user file binutils util-linux)
  arm_missing=()
  for p in "${ARM_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      arm_missing+=("$p")
    fi
  done
  arm_update=0
  if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    $SUDO dpkg --add-architecture armhf
    arm_update=1
  fi
  # The armhf package lists are needed to resolve the libraries.
  if ! apt-cache show libc6:armhf >/dev/null 2>&1; then arm_update=1; fi
  if [ ${#arm_missing[@]} -gt 0 ]; then arm_update=1; fi
  if [ "$arm_update" -eq 1 ]; then $SUDO apt-get update -qq; fi
  if [ ${#arm_missing[@]} -gt 0 ]; then
    echo "setup: installing ${arm_missing[*]}"
    $SUDO apt-get install -y -qq --no-install-recommends "${arm_missing[@]}"
  fi
  bash "$(dirname "$0")/armhf-sysroot.sh"
fi
