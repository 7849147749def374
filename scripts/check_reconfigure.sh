#!/usr/bin/env bash
# A configure over an existing build changes no command line: after a build,
# configures the preset again and asks ninja to build. It may only re-check
# the globbed source folders (which is why this is not `ninja -n`: a dry run
# cannot tell that check's outcome and stops at it); any build step means a
# second run of an unchanged tree recompiles.
#   scripts/check_reconfigure.sh PRESET BUILD_DIR [JOBS]
set -euo pipefail
preset=$1
dir=$2
jobs=${3:-$(nproc)}
cmake --preset "$preset" >/dev/null
steps=$(ninja -C "$dir" -j "$jobs" | grep -v -e '^ninja: ' -e 'Re-checking globbed directories' || true)
if [ -n "$steps" ]; then
  echo "check_reconfigure: a second configure of $preset made ninja rebuild $(printf '%s\n' "$steps" | wc -l) steps:" >&2
  printf '%s\n' "$steps" | head -20 >&2
  exit 1
fi
echo "check_reconfigure: a second configure of $preset leaves nothing to build"
