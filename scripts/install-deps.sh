#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build and the tests need
# that this machine lacks: the native tool chain and libraries, what the
# arguments name, and for the Linux cross builds (arm64, ppc64el, s390x)
# Debian's cross compilers, qemu-user and the target's run-times from
# Debian's packages for that architecture. Does nothing when all are
# present. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev googletest
          libbenchmark-dev libicu-dev pkg-config valgrind libcli11-dev nlohmann-json3-dev
          help2man gzip)
packages+=("$@")
foreign_architectures=(arm64 ppc64el s390x)
packages+=(g++-aarch64-linux-gnu g++-powerpc64le-linux-gnu g++-s390x-linux-gnu qemu-user)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
[ ${#missing[@]} -eq 0 ] || {
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The targets' run-times (for the emulator, the packages' dependencies and
# the tests), and the benchmark library to link against. A library that
# every architecture shares a file with must be the very version the build
# machine has, so each is asked for at that version.
icu=$(dpkg-query -W -f='${Package}\n' 'libicu[0-9]*' | grep -E '^libicu[0-9]+$' | head -n 1)
runtimes=(libc6 libstdc++6 libgcc-s1 "$icu" libbenchmark1debian libbenchmark-dev)
foreign=()
for arch in "${foreign_architectures[@]}"; do
  for p in "${runtimes[@]}"; do
    installed "$p:$arch" && continue
    version=$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || true)
    foreign+=("$p:$arch${version:+=$version}")
  done
done
[ ${#foreign[@]} -eq 0 ] && exit 0
echo "installing: ${foreign[*]}"
for arch in "${foreign_architectures[@]}"; do $sudo dpkg --add-architecture "$arch"; done
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${foreign[@]}"
