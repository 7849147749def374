#!/bin/bash
# Runs every libFuzzer target of the fuzz build for a chosen time, as many at
# once as there are cores, and reports per target: executions, coverage
# (edges and features) and corpus size. A target that stops (a crash, a leak,
# a sanitizer error, a time-out) is reported with the end of its log, and the
# script then ends with status 1.
#
#   scripts/fuzz.sh [--seconds N] [--jobs N] [--only REGEX] [--preset P] [--build DIR] [--no-build]
#
# --preset fuzz-o1 builds the targets at -O1 (build/fuzz-o1), several times
# faster: the build for long campaigns.
#
# Each target grows its own corpus in <build>/work/<target>, seeded from
# fuzz/corpus/<target without "fuzz_">; the corpus stays for the next run.
set -u -o pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_PER_TARGET=60
JOBS=$(nproc)
ONLY=.
PRESET=fuzz
BUILD=
DO_BUILD=1

usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_PER_TARGET=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    --preset) PRESET=$2; shift 2 ;;
    --build) BUILD=$(realpath -m "$2"); shift 2 ;;
    --no-build) DO_BUILD=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "fuzz.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
case "$SECONDS_PER_TARGET$JOBS" in
  *[!0-9]*) echo "fuzz.sh: --seconds and --jobs take whole numbers" >&2; exit 2 ;;
esac

[ -n "$BUILD" ] || BUILD="$ROOT/build/$PRESET"
cd "$ROOT"
if [ "$DO_BUILD" = 1 ]; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
  cmake --preset "$PRESET" >/dev/null && cmake --build --preset "$PRESET" -j "$JOBS" >/dev/null || {
    echo "fuzz.sh: the fuzz build failed (cmake --build --preset $PRESET)" >&2; exit 1; }
fi
[ -d "$BUILD/fuzz" ] || { echo "fuzz.sh: no fuzz targets in $BUILD/fuzz" >&2; exit 1; }

WORK="$BUILD/work"
mkdir -p "$WORK"
mapfile -t TARGETS < <(find "$BUILD/fuzz" -maxdepth 1 -name 'fuzz_*' -type f -executable -printf '%f\n' |
                       grep -E -- "$ONLY" | sort)
[ ${#TARGETS[@]} -gt 0 ] || { echo "fuzz.sh: no target matches $ONLY" >&2; exit 1; }

# One target: its run, then one summary line in WORK/<name>.result.
run_target() {
  local name=$1 bin="$BUILD/fuzz/$1" seeds="$ROOT/fuzz/corpus/${1#fuzz_}"
  local corpus="$WORK/$name" log="$WORK/$name.log" status=ok
  mkdir -p "$corpus"
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  (cd "$WORK" && "$bin" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 -artifact_prefix="$WORK/$name-" \
      "${dirs[@]}") >"$log" 2>&1 || status=STOPPED
  local execs cov ft
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  # The last status line carries the final coverage.
  cov=$(grep -o ' cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  ft=$(grep -o ' ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  printf '%-32s %12s %8s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" \
    "$(find "$corpus" -type f | wc -l)" "$status" >"$WORK/$name.result"
}
export -f run_target
export BUILD WORK ROOT SECONDS_PER_TARGET

echo "== ${#TARGETS[@]} fuzz targets, ${SECONDS_PER_TARGET} s each, $JOBS at once"
printf '%s\n' "${TARGETS[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_target "$@"' _ {}

printf '%-32s %12s %8s %8s %8s  %s\n' target executions cov ft corpus status
failed=0 total=0
for name in "${TARGETS[@]}"; do
  line=$(cat "$WORK/$name.result" 2>/dev/null || echo "$name ? ? ? ? STOPPED")
  echo "$line"
  n=$(awk '{print $2}' <<<"$line"); [[ $n =~ ^[0-9]+$ ]] && total=$((total + n))
  if [[ $line == *STOPPED ]]; then failed=1; fi
done
echo "total executions: $total"
if [ "$failed" = 1 ]; then
  for name in "${TARGETS[@]}"; do
    if grep -q 'STOPPED$' "$WORK/$name.result" 2>/dev/null || [ ! -f "$WORK/$name.result" ]; then
      echo "== $name stopped (log $WORK/$name.log):"
      tail -30 "$WORK/$name.log"
    fi
  done
  exit 1
fi
