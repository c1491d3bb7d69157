# Cross build for Linux on ARM 64-bit (arm64), with Debian's aarch64-linux-gnu cross
# compiler, tested under qemu-aarch64 (see debian-cross.cmake).
set(TALMO_CROSS_TRIPLET aarch64-linux-gnu)
set(TALMO_CROSS_PROCESSOR aarch64)
set(TALMO_CROSS_DEBIAN_ARCH arm64)
set(TALMO_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
