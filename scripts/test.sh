#!/usr/bin/env bash
# Sets everything up and runs every test: the host build with all its tests,
# the sanitizer build of the non-GUI code with its tests, the board build
# (compile only), the process-level tests and a short run of every fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc)

bash scripts/setup.sh

HOST_PRESET=host
if [ "${CI:-}" = "true" ]; then HOST_PRESET=host-ci; fi
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== host build ($HOST_PRESET)"
cmake --preset "$HOST_PRESET" >/dev/null
cmake --build --preset "$HOST_PRESET" -j "$JOBS"
echo "== host tests"
ctest --test-dir build/host -j "$JOBS" --timeout 300

echo "== sanitizer build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS"
echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j "$JOBS" --timeout 600

echo "== board build"
cmake --preset board >/dev/null
cmake --build --preset board -j "$JOBS"

echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"
if [ -d build/fuzz/fuzz ]; then
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="fuzz/corpus/${name#fuzz_}"
    mkdir -p "build/fuzz/work/$name"
    echo "== fuzz run $name"
    args=("build/fuzz/work/$name")
    [ -d "$corpus" ] && args+=("$corpus")
    "$f" -max_total_time="${FUZZ_SECONDS:-15}" -print_final_stats=0 "${args[@]}" >"build/fuzz/work/$name.log" 2>&1 \
      || { tail -40 "build/fuzz/work/$name.log"; exit 1; }
  done
fi

# Last, so the output ends with the test runner's closing line.
echo "== process-level tests"
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests --build-dir "$ROOT/build/host"
