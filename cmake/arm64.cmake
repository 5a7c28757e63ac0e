# Cross build for 64-bit ARM (a Raspberry Pi 3, 4 or 5 on a 64-bit system) with Debian's
# cross compiler and the arm64 libraries of its multiarch packages; the tests run under
# qemu-user. make ARCH=arm64 uses it.
set(CRAPS_CROSS_TRIPLET aarch64-linux-gnu)
set(CRAPS_DEB_ARCH arm64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
