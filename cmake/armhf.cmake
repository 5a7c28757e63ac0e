# Cross build for 32-bit ARM with hardware floating point (a Raspberry Pi 2 or later on a
# 32-bit system) with Debian's cross compiler and the armhf libraries of its multiarch
# packages; the tests run under qemu-user. make ARCH=armhf uses it.
set(CRAPS_CROSS_TRIPLET arm-linux-gnueabihf)
set(CRAPS_DEB_ARCH armhf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
