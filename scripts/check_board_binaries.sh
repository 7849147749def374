#!/usr/bin/env bash
# Fails when a program or library of the board build carries anything of the
# simulated board: its namespace or its backend's entry points.
set -euo pipefail
DIR=${1:-build/board}
found=0
checked=0
while IFS= read -r -d '' f; do
  head -c 4 "$f" | grep -q $'\x7fELF' || continue
  checked=$((checked + 1))
  hits=$(nm -C "$f" 2>/dev/null | grep -E 'Sim::' || true)
  if [ -n "$hits" ]; then
    printf "%s\n" "$hits" | sed -n "1,3s|^|$f: |p"
    found=1
  fi
done < <(find "$DIR" -type f \( -perm -u+x -o -name '*.so' -o -name '*.a' \) -not -path '*/CMakeFiles/*' -print0)
echo "board binaries checked: $checked"
if [ "$checked" -eq 0 ]; then
  echo "no board binaries found under $DIR" >&2
  exit 1
fi
if [ "$found" -ne 0 ]; then
  echo "board binaries carry the simulated board (above)" >&2
  exit 1
fi
