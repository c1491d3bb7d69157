#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages of one set that this machine
# lacks, and any packages named after it:
#   install-deps.sh --native [PACKAGE...]
#       a plain build of the plug-in, the stand-in host and talmo, without
#       the tests and benchmarks: compiler, cmake, ninja and the libraries;
#   install-deps.sh [--all] [PACKAGE...]   (the default)
#       that and everything the test command needs: clang, GoogleTest,
#       Google Benchmark, valgrind, MinGW-w64 and wine, the package tools,
#       and for the Linux cross builds (arm64, ppc64el, s390x) Debian's cross
#       compilers, qemu-user and the target's run-times from Debian's
#       packages for that architecture.
# Does nothing when all are present. Needs root (or sudo) only when
# something is missing. When another apt-get or dpkg holds the package
# manager, waits for it, at most TALMO_APT_LOCK_WAIT seconds in all (300 by
# default), saying which process holds it, then gives up (exit 1).
set -euo pipefail

native=(g++ cmake ninja-build libicu-dev libcli11-dev nlohmann-json3-dev libtomlplusplus-dev
        libboost1.81-dev)
# libboost1.81-dev, not libboost-dev or libboost-regex-dev: those are 1.74
# and conflict with it (Boost.Regex is header-only in 1.81).
tests=(clang libclang-rt-14-dev libgtest-dev libgmock-dev googletest libbenchmark-dev pkg-config
       valgrind help2man gzip g++-mingw-w64-x86-64-posix wine wine64 lintian dpkg-dev file binutils
       g++-aarch64-linux-gnu g++-powerpc64le-linux-gnu g++-s390x-linux-gnu qemu-user
       groff-base zsh fish)
# groff renders the man page for its test; zsh and fish load the
# completions in theirs.
foreign_architectures=(arm64 ppc64el s390x)

set_name=all
case "${1:-}" in
  --native | --all) set_name=${1#--}; shift ;;
  -*) echo "usage: $0 [--native | --all] [PACKAGE...]" >&2; exit 2 ;;
esac
packages=("${native[@]}")
[ "$set_name" = all ] && packages+=("${tests[@]}")
packages+=("$@")

wait_limit=${TALMO_APT_LOCK_WAIT:-300}
[[ $wait_limit =~ ^[0-9]+$ ]] || {
  echo "install-deps: TALMO_APT_LOCK_WAIT is a number of seconds, not '$wait_limit'" >&2
  exit 2
}
waited=0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The processes that hold one of the package manager's locks, one
# indented line each. apt and dpkg lock with fcntl, which /proc/locks lists
# by device and inode (a flock(1) on the same file does not stop them, so
# it is not counted either).
lock_files=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
            /var/cache/apt/archives/lock)
lock_holders() {
  [ -r /proc/locks ] || return 0
  local file dev inode id pid name
  for file in "${lock_files[@]}"; do
    [ -e "$file" ] || continue
    read -r dev inode < <(stat -c '%d %i' "$file")
    id=$(printf '%02x:%02x:%d' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) \
      "$inode")
    while read -r pid; do
      name=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c 1-80) || true
      name=${name% }
      echo "  $file: process $pid (${name:-unknown})"
    done < <(awk -v id="$id" '($2 == "POSIX" || $2 == "OFDLCK") && $6 == id { print $5 }' /proc/locks)
  done
}

# Waits while another process holds the package manager, within what is
# left of TALMO_APT_LOCK_WAIT; says so on the first look, every half minute,
# and when it gives up.
wait_for_package_manager() {
  local holders said=-1 start
  while holders=$(lock_holders) && [ -n "$holders" ]; do
    if ((waited >= wait_limit)); then
      echo "install-deps: gave up after waiting $waited s for the package manager, still held by" >&2
      echo "$holders" >&2
      echo "install-deps: let it finish (or set TALMO_APT_LOCK_WAIT above $wait_limit s)," \
        "then run this again" >&2
      exit 1
    fi
    if ((said < 0 || waited - said >= 30)); then
      echo "install-deps: the package manager is busy; waiting up to $((wait_limit - waited)) s more" \
        "(TALMO_APT_LOCK_WAIT=$wait_limit) for"
      echo "$holders"
      said=$waited
    fi
    start=$SECONDS
    sleep 2
    waited=$((waited + SECONDS - start))
  done
  ((said < 0)) || echo "install-deps: the package manager is free after $waited s; going on"
}

# apt-get "$@", once the package manager is free. A process that takes a
# lock between that look and apt-get's own is still waited for: apt-get
# waits for dpkg's lock itself (DPkg::Lock::Timeout), but not for the
# package lists' (update) nor the download folder's, so a run that fails on
# one of those goes back to waiting, within the same bound.
apt_get() {
  local errors rc start said=-1
  errors=$(mktemp)
  while :; do
    wait_for_package_manager
    rc=0
    $sudo apt-get -q -o DPkg::Lock::Timeout=$((wait_limit - waited)) "$@" 2>"$errors" || rc=$?
    if ((rc != 0)) && grep -q 'Could not get lock' "$errors"; then
      if ((waited >= wait_limit)); then
        cat "$errors" >&2
        echo "install-deps: gave up after waiting $waited s for the package manager; let it" \
          "finish (or set TALMO_APT_LOCK_WAIT above $wait_limit s), then run this again" >&2
        exit 1
      fi
      if ((said < 0 || waited - said >= 30)); then
        echo "install-deps: $(grep -m 1 'Could not get lock' "$errors" | sed 's/^E: //');" \
          "waiting up to $((wait_limit - waited)) s more (TALMO_APT_LOCK_WAIT=$wait_limit)"
        said=$waited
      fi
      start=$SECONDS
      sleep 2
      waited=$((waited + SECONDS - start))
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    if ((rc != 0)); then
      echo "install-deps: apt-get $1 failed (exit $rc)" >&2
      exit "$rc"
    fi
    return 0
  done
}

install_missing() {
  echo "install-deps: installing $*"
  echo "install-deps: updating the package lists (apt-get update)"
  apt_get update
  apt_get install -y --no-install-recommends "$@"
}

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
[ ${#missing[@]} -eq 0 ] || install_missing "${missing[@]}"
[ "$set_name" = all ] || exit 0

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
for arch in "${foreign_architectures[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
done
echo "install-deps: updating the package lists (apt-get update)"
apt_get update

# An architecture's archive can lack the version this machine has (Debian's
# security archive for bookworm builds no s390x, so a security update of
# libc6 leaves s390x without a match), and no older one can stand beside
# it. Such an architecture is left out whole, since any one of its
# run-times pulls in its libc6, and named at the end, rather than failing
# apt-get for all with "Version ... was not found".
lacking=()
lacking_architectures=" "
for p in "${foreign[@]}"; do
  [ -n "$(apt-cache show "$p" 2>/dev/null)" ] && continue
  lacking+=("$p")
  arch=${p#*:}
  lacking_architectures+="${arch%%=*} "
done
wanted=()
for p in "${foreign[@]}"; do
  arch=${p#*:}
  [[ $lacking_architectures == *" ${arch%%=*} "* ]] || wanted+=("$p")
done
if [ ${#wanted[@]} -gt 0 ]; then
  echo "install-deps: installing ${wanted[*]}"
  apt_get install -y --no-install-recommends "${wanted[@]}"
fi
[ ${#lacking[@]} -eq 0 ] && exit 0
echo "install-deps: not in the package lists at this machine's own version (a library that" \
  "every architecture shares must have one version on all): ${lacking[*]};" \
  "the cross builds for those architectures cannot run their tests here" >&2
exit 1
