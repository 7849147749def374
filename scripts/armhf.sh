#!/usr/bin/env bash
# The builds for the unit's 32-bit ARM processor (armhf), after
# scripts/setup.sh --arm:
#
#   scripts/armhf.sh board          board build, warnings as errors; checks
#                                   that its programs are 32-bit ARM and carry
#                                   nothing of the simulated board
#   scripts/armhf.sh host           host build (simulated board) with the tests
#   scripts/armhf.sh test [ARGS]    its unit tests under qemu-user (ctest ARGS)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
export UNIT_ARMHF_SYSROOT=${UNIT_ARMHF_SYSROOT:-$ROOT/build/armhf-sysroot}

# Every ELF file of a build folder (programs, shared libraries), test
# programs left out.
elf_files() {
  find "$1" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -not -path '*/CMakeFiles/*' -print0 |
    while IFS= read -r -d '' f; do
      head -c 4 "$f" | grep -q $'\x7fELF' && printf '%s\n' "$f"
    done
  return 0
}

# Fails unless every ELF file under $1 is a 32-bit ARM hard-float one.
check_arm() {
  local f kind bad=0 n=0
  while IFS= read -r f; do
    n=$((n + 1))
    kind=$(file -b "$f")
    case "$kind" in
      *"ELF 32-bit LSB"*", ARM, EABI5"*) ;;
      *) echo "not a 32-bit ARM file: $f: $kind" >&2; bad=1 ;;
    esac
    # Hard float: the EABI flags of the header say so.
    if ! readelf -h "$f" | grep -q 'hard-float ABI'; then
      echo "not hard float: $f" >&2
      bad=1
    fi
  done < <(elf_files "$1")
  if [ "$n" -eq 0 ]; then
    echo "no programs under $1" >&2
    return 1
  fi
  echo "armhf files checked: $n"
  return "$bad"
}

case "${1:-}" in
  board)
    cmake --preset board-armhf >/dev/null
    cmake --build --preset board-armhf -j "$JOBS"
    check_arm build/board-armhf
    # nm must read the ARM symbol tables for the check below to mean anything.
    syms=$(nm -C build/board-armhf/App/DeviceWidgets/libboardio.so)
    if ! grep -q 'Platform::' <<<"$syms"; then
      echo "nm does not show the platform layer in the armhf libboardio" >&2
      exit 1
    fi
    bash scripts/check_board_binaries.sh build/board-armhf
    # The Python modules load into the root's own armhf Python, as on the unit.
    py=$(find "$UNIT_ARMHF_SYSROOT/usr/bin" -name 'python3.[0-9]*' -type f | head -1)
    if [ -z "$py" ]; then
      echo "no armhf Python in $UNIT_ARMHF_SYSROOT (scripts/setup.sh --arm)" >&2
      exit 1
    fi
    n=0
    for m in build/board-armhf/python/*.so; do
      [ -e "$m" ] || break
      name=$(basename "$m" .so)
      qemu-arm -L "$UNIT_ARMHF_SYSROOT" "$py" -c "import sys; sys.path.insert(0, '$(dirname "$m")'); import $name" >/dev/null ||
        { echo "the armhf Python does not load $m" >&2; exit 1; }
      n=$((n + 1))
    done
    if [ "$n" -eq 0 ]; then
      echo "no Python modules in build/board-armhf/python" >&2
      exit 1
    fi
    echo "armhf Python modules loaded: $n"
    ;;
  host)
    cmake --preset host-armhf >/dev/null
    cmake --build --preset host-armhf -j "$JOBS"
    check_arm build/host-armhf
    # The check of the board build must see the simulated board in ARM files.
    if bash scripts/check_board_binaries.sh build/host-armhf/Sim >/dev/null 2>&1; then
      echo "check_board_binaries.sh does not see the simulated board in build/host-armhf/Sim" >&2
      exit 1
    fi
    ;;
  test)
    shift
    exec bash scripts/armhf-ctest.sh "$@"
    ;;
  *)
    sed -n '2,10s/^# \{0,1\}//p' "$0" >&2
    exit 2
    ;;
esac
