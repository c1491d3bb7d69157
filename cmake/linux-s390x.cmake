# Cross build for Linux on IBM Z, big-endian (s390x), with Debian's s390x-linux-gnu cross
# compiler, tested under qemu-s390x (see debian-cross.cmake).
set(TALMO_CROSS_TRIPLET s390x-linux-gnu)
set(TALMO_CROSS_PROCESSOR s390x)
set(TALMO_CROSS_DEBIAN_ARCH s390x)
set(TALMO_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
