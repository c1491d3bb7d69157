# Cross builds for the broker's other Linux platforms with Debian's cross
# compilers, tested under qemu-user. Included by one toolchain file per
# target (linux-arm64.cmake, linux-ppc64el.cmake, linux-s390x.cmake), each
# of which names its triplet, processor, Debian architecture and emulator.
# The target's libraries come from Debian's packages for that architecture
# (scripts/install-deps.sh): its run-times in /usr/lib/TRIPLET (multiarch),
# its C library beside the cross compiler in /usr/TRIPLET.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TALMO_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${TALMO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TALMO_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TALMO_CROSS_TRIPLET})
set(TALMO_DEBIAN_ARCHITECTURE ${TALMO_CROSS_DEBIAN_ARCH} CACHE STRING
  "The Debian architecture the packages are made for")

# The plug-in in the target's multiarch folder (/usr/lib/TRIPLET/talmo),
# as Debian lays out a package of another architecture; GNUInstallDirs
# leaves that to native builds.
set(CMAKE_INSTALL_LIBDIR lib/${TALMO_CROSS_TRIPLET} CACHE PATH "Object code libraries")

# Programs from the build machine; libraries, headers and packages from the
# cross root and the target's multiarch folders only.
set(CMAKE_FIND_ROOT_PATH /usr/${TALMO_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ICU's development package cannot stand beside the build machine's for
# every architecture, and needs not: its headers are the same on all of
# them, so the build machine's serve, and the stand-in host links the
# target's run-time library by its file.
file(GLOB talmo_icu_uc /usr/lib/${TALMO_CROSS_TRIPLET}/libicuuc.so.[0-9]*[0-9])
list(SORT talmo_icu_uc)
list(GET talmo_icu_uc 0 talmo_icu_uc)
set(ICU_UC_LIBRARY_RELEASE ${talmo_icu_uc} CACHE FILEPATH "The target's ICU common library")
set(ICU_INCLUDE_DIR /usr/include CACHE PATH "ICU's headers, the same on every architecture")

# Every test program runs under the target's emulator with the cross C
# library as its root: its loader, and its C library first on the path, so
# that the two never come from different builds (the multiarch run-times,
# ICU's among them, are found after it).
set(CMAKE_CROSSCOMPILING_EMULATOR ${TALMO_CROSS_QEMU} -L /usr/${TALMO_CROSS_TRIPLET}
  -E LD_LIBRARY_PATH=/usr/${TALMO_CROSS_TRIPLET}/lib)
