#!/usr/bin/env bash
# Fails when a C or C++ file of the checkout differs from what .clang-format
# makes of it. With --fix, formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."

FIX=0
[ "${1:-}" = "--fix" ] && FIX=1

mapfile -t FILES < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
if [ "${#FILES[@]}" -eq 0 ]; then
  echo "check_format.sh: no C or C++ files found" >&2
  exit 1
fi

if [ "$FIX" -eq 1 ]; then
  printf '%s\0' "${FILES[@]}" | xargs -0 clang-format -i
  exit 0
fi

# The check must be able to fail: a misformatted sample has to be seen.
sample=$(mktemp --suffix=.cpp)
trap 'rm -f "$sample"' EXIT
printf 'int  f( int a ){return a;}\n' >"$sample"
if clang-format --style=file:.clang-format --dry-run --Werror "$sample" >/dev/null 2>&1; then
  echo "check_format.sh: clang-format does not report a misformatted file" >&2
  exit 1
fi

if ! printf '%s\0' "${FILES[@]}" | xargs -0 clang-format --dry-run --Werror 2>/tmp/format.$$; then
  grep -o '^[^:]*\.\(c\|cpp\|h\|hpp\)' /tmp/format.$$ | sort -u | sed 's/^/   misformatted: /' >&2
  rm -f /tmp/format.$$
  echo "check_format.sh: run scripts/check_format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/format.$$
echo "check_format.sh: ${#FILES[@]} files formatted"
