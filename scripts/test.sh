#!/usr/bin/env bash
# Sets everything up and runs every test: the host build with all its tests,
# the sanitizer build of the non-GUI code with its tests, the board build
# (compile only), the process-level tests and a short run of every fuzzer.
# The board build is compiled for the unit's 32-bit ARM processor; with --arm
# also the host build for ARM, with its unit tests under qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc)
# Objects are cached by content, whichever folder the checkout is in.
export CCACHE_BASEDIR="$ROOT"
ARM=0
for a in "$@"; do
  case "$a" in
    --arm) ARM=1 ;;
  esac
done

T0=$(date +%s)
STAGE_NAME=""
STAGE_START=$T0
TIMES=()
stage() {
  local now
  now=$(date +%s)
  if [ -n "$STAGE_NAME" ]; then TIMES+=("$(printf '%-22s %5ss' "$STAGE_NAME" $((now - STAGE_START)))"); fi
  STAGE_NAME="$1"
  STAGE_START=$now
  [ -n "$1" ] && echo "== $1"
  return 0
}
report_times() {
  stage ""
  TIMES+=("$(printf '%-22s %5s' "process-level tests" "(below)")")
  echo "== stage times ($JOBS cores)"
  printf '   %s\n' "${TIMES[@]}"
  echo "   total                  $(( $(date +%s) - T0 ))s"
}

stage "set-up"
bash scripts/setup.sh --arm
bash scripts/check_format.sh

HOST_PRESET=host
ASAN_PRESET=asan
if [ "${CI:-}" = "true" ]; then HOST_PRESET=host-ci ASAN_PRESET=asan-ci; fi
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

stage "host build ($HOST_PRESET)"
cmake --preset "$HOST_PRESET" >/dev/null
cmake --build --preset "$HOST_PRESET" -j "$JOBS"
# A second configure of the unchanged tree must leave nothing to rebuild.
bash scripts/check_reconfigure.sh "$HOST_PRESET" build/host "$JOBS"
stage "host tests"
ctest --test-dir build/host -j "$JOBS" --timeout 300

stage "sanitizer build ($ASAN_PRESET)"
cmake --preset "$ASAN_PRESET" >/dev/null
cmake --build --preset "$ASAN_PRESET" -j "$JOBS"
stage "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j "$JOBS" --timeout 600

stage "board build (armhf)"
# The check that no board program carries the simulated board must itself see
# it where it is.
if bash scripts/check_board_binaries.sh build/host/Sim >/dev/null 2>&1; then
  echo "check_board_binaries.sh does not see the simulated board in build/host/Sim" >&2
  exit 1
fi
JOBS=$JOBS bash scripts/armhf.sh board
if [ "$ARM" -eq 1 ]; then
  stage "host build (armhf)"
  JOBS=$JOBS bash scripts/armhf.sh host
  stage "unit tests (armhf, qemu)"
  bash scripts/armhf.sh test -j "$JOBS" --timeout 600
fi

stage "fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"
# Every target runs briefly, as many at once as there are cores; a target
# that stops (a crash, a leak, a sanitizer error) fails the run.
if [ -d build/fuzz/fuzz ]; then
  stage "fuzz runs"
  run_fuzzer() {
    local f=$1 name corpus
    name=$(basename "$f")
    corpus="fuzz/corpus/${name#fuzz_}"
    mkdir -p "build/fuzz/work/$name"
    local args=("build/fuzz/work/$name")
    [ -d "$corpus" ] && args+=("$corpus")
    if "$f" -max_total_time="${FUZZ_SECONDS:-15}" -print_final_stats=1 "${args[@]}" >"build/fuzz/work/$name.log" 2>&1; then
      echo "   $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/work/$name.log" | grep -o '[0-9]*$') runs"
    else
      echo "== fuzz target $name stopped:"
      tail -40 "build/fuzz/work/$name.log"
      return 1
    fi
  }
  export -f run_fuzzer
  # A short run on a small machine: the targets share its cores.
  if [ -z "${FUZZ_SECONDS:-}" ]; then FUZZ_SECONDS=$([ "$JOBS" -ge 4 ] && echo 15 || echo 10); fi
  export FUZZ_SECONDS
  find build/fuzz/fuzz -maxdepth 1 -name 'fuzz_*' -type f -executable | sort |
    xargs -P "$JOBS" -I{} bash -c 'run_fuzzer "$@"' _ {}
fi

# Last, so the output ends with the test runner's closing line (which gives
# its own time).
report_times
echo "== process-level tests"
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests --build-dir "$ROOT/build/host"
