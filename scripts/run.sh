#!/usr/bin/env bash
# Sets everything up, builds what the virtual unit runs and runs it. The unit
# tests, benchmarks and test benches are built by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset host >/dev/null
read -r -a targets <<<"$(PYTHONPATH="$PWD" /usr/bin/python3 scripts/vunit/programs.py)"
cmake --build --preset host -j "$(nproc)" --target "${targets[@]}"
exec bash scripts/unit.sh start "$@"
