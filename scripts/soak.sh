#!/bin/bash
# Runs the whole virtual unit for a chosen time with faults and message storms
# on a schedule, and reports per program: crashes, heartbeat gaps,
# diagnostics per minute and resident memory at start and end (growth counted
# after a warm-up).
#
#   scripts/soak.sh [--minutes M] [--warmup M] [--meters N] [--name NAME] [--gap S] [--build-dir DIR]
#
# Not part of the test run; one hour (--minutes 60) is the record run.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
  exec sudo -E /usr/bin/python3 "$ROOT/scripts/vunit/soak.py" "$@"
fi
exec /usr/bin/python3 "$ROOT/scripts/vunit/soak.py" "$@"
