# Cross build for Linux on POWER little-endian (ppc64el), with Debian's powerpc64le-linux-gnu cross
# compiler, tested under qemu-ppc64le (see debian-cross.cmake).
set(TALMO_CROSS_TRIPLET powerpc64le-linux-gnu)
set(TALMO_CROSS_PROCESSOR ppc64le)
set(TALMO_CROSS_DEBIAN_ARCH ppc64el)
set(TALMO_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
