#!/usr/bin/env bash
# Sets everything up, builds what the virtual unit runs and runs it. The unit
# tests, benchmarks and test benches are built by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset host >/dev/null
read -r -a targets <<<"$(PYTHONPATH="$PWD" /usr/bin/python3 scripts/vunit/programs.py)"
# The job count CMake users set (CMAKE_BUILD_PARALLEL_LEVEL), else one a core.
cmake --build --preset host -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]}"
exec bash scripts/unit.sh start "$@"
