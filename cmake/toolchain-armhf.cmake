# Cross build for the unit's boards: 32-bit ARM, hard float (Debian armhf),
# with Debian's cross compiler and the armhf libraries unpacked by
# scripts/armhf-sysroot.sh. Programs built here run on this machine under
# qemu-user, which the tests use.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

if(DEFINED ENV{UNIT_ARMHF_SYSROOT})
  set(UNIT_ARMHF_SYSROOT "$ENV{UNIT_ARMHF_SYSROOT}")
else()
  get_filename_component(UNIT_ARMHF_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/armhf-sysroot" ABSOLUTE)
endif()
if(NOT EXISTS "${UNIT_ARMHF_SYSROOT}/.packages")
  message(FATAL_ERROR "no armhf libraries in ${UNIT_ARMHF_SYSROOT}: run scripts/setup.sh --arm")
endif()

set(CMAKE_SYSROOT "${UNIT_ARMHF_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${UNIT_ARMHF_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the armhf .pc files and puts their paths inside the root.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${UNIT_ARMHF_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${UNIT_ARMHF_SYSROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig:${UNIT_ARMHF_SYSROOT}/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# Test programs (and the test discovery at build time) run under qemu-user,
# whose loader finds the armhf libraries in the root.
find_program(UNIT_QEMU_ARM qemu-arm)
if(UNIT_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${UNIT_QEMU_ARM};-L;${UNIT_ARMHF_SYSROOT}")
endif()

# Debian's armhf Qt brings ARM builds of moc, uic and rcc, which cannot run
# here: Qt takes its tools packages (Qt6CoreTools, ...) from this machine's
# own Qt instead, which must be the same version.
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE UNIT_HOST_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${UNIT_HOST_MULTIARCH}/cmake)
