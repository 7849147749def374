#!/usr/bin/env bash
# The virtual unit's launcher: start (foreground, Ctrl-C stops), stop, status, exec.
# See `scripts/unit.sh --help`; the work is done by scripts/vunit/launcher.py.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
  exec sudo -E env PYTHONPATH="$ROOT" /usr/bin/python3 "$ROOT/scripts/vunit/launcher.py" "$@"
fi
# The stand-ins' package (Standins) is imported from the checkout.
exec env PYTHONPATH="$ROOT" /usr/bin/python3 "$ROOT/scripts/vunit/launcher.py" "$@"
