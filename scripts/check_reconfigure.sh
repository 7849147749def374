#!/usr/bin/env bash
# A configure over an existing build changes no command line: after a build,
# configures the preset again and asks ninja what it would do. Anything but
# "no work to do" means a second run of an unchanged tree recompiles.
#   scripts/check_reconfigure.sh PRESET BUILD_DIR
set -euo pipefail
preset=$1
dir=$2
cmake --preset "$preset" >/dev/null
steps=$(ninja -C "$dir" -n | grep -v '^ninja: ' || true)
if [ -n "$steps" ]; then
  echo "check_reconfigure: a second configure of $preset changes $(printf '%s\n' "$steps" | wc -l) build steps:" >&2
  printf '%s\n' "$steps" | head -20 >&2
  exit 1
fi
echo "check_reconfigure: a second configure of $preset leaves nothing to build"
