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
  clang libclang-rt-14-dev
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
