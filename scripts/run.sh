#!/usr/bin/env bash
# Sets everything up, builds the host build and runs the virtual unit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)"
if [ -x scripts/unit.sh ]; then
  exec bash scripts/unit.sh start "$@"
fi
echo "run: the virtual unit launcher is not built yet; the host build is in build/host"
