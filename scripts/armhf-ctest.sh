#!/usr/bin/env bash
# Runs the unit tests of the armhf host build (build/host-armhf) under
# qemu-user; arguments go to ctest.
#
# Tests that start their own program again (death tests, fresh-process tests)
# need the kernel to hand ARM programs to qemu. That registration (binfmt_misc)
# is made inside a user and mount namespace of this run only, so nothing
# changes for the rest of the machine (Linux 6.7 or later). Where the kernel
# does not allow it, those tests are left out and named.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/host-armhf
SYSROOT=${UNIT_ARMHF_SYSROOT:-$(pwd)/build/armhf-sysroot}
QEMU=$(command -v qemu-arm)

# What no code can change under qemu-user: it answers an ioctl it does not
# translate (the SPI ones) with ENOSYS before it looks at the descriptor, so
# a transfer on a bus that failed to open cannot report EBADF there.
QEMU_LIMITS='^SpiDevTest\.MissingBusIsReportedAndItsDevicesFail$'
# The tests that execute their own (ARM) program again.
SELF_EXEC='DeathTest\.|^FreshProcessParent\.'
NO_BINFMT=97

# ELF header of 32-bit little-endian ARM programs and PIE objects, and the
# mask of what must match (as Debian's own registration).
MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00'
MASK='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

if [ "${1:-}" = "--in-namespace" ]; then
  shift
  {
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc &&
      printf '%s' ":unit-qemu-arm:M::$MAGIC:$MASK:$QEMU:F" >/proc/sys/fs/binfmt_misc/register
  } 2>/dev/null || exit $NO_BINFMT
  # Programs started through the registration find the libraries here.
  export QEMU_LD_PREFIX=$SYSROOT
  exec ctest --test-dir "$BUILD" -E "$QEMU_LIMITS" "$@"
fi

if [ ! -f "$BUILD/CTestTestfile.cmake" ]; then
  echo "no armhf host build: run scripts/armhf.sh host" >&2
  exit 1
fi
echo "left out under qemu-user: $QEMU_LIMITS"
rc=0
unshare --user --map-root-user --mount bash "$0" --in-namespace "$@" || rc=$?
if [ "$rc" -ne "$NO_BINFMT" ]; then exit "$rc"; fi

echo "this kernel lets no namespace register ARM programs: left out too, the tests that start themselves again:"
ctest --test-dir "$BUILD" -N -R "$SELF_EXEC" | sed -n 's/^ *Test *#[0-9]*: /   /p'
exec ctest --test-dir "$BUILD" -E "$QEMU_LIMITS|$SELF_EXEC" "$@"
