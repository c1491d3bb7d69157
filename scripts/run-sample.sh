#!/usr/bin/env bash
# Builds the plug-in, the stand-in host and talmo, then runs talmo on a
# shipped sample (or the file named): the header read into the tree, the
# class for the body. A newcomer's first run, so it installs and builds only
# that: the native tool chain and libraries, and a build without the tests
# and benchmarks (build/sample), two targets of it, without optimisation:
# it builds in about half the time of a Release build, and one sample needs
# no speed (the presets and the packages build optimised).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --native
cmake -S . -B build/sample -G Ninja -DCMAKE_BUILD_TYPE= -DTALMO_TESTS=OFF >/dev/null
cmake --build build/sample --target talmo TALMOparser
build/sample/bin/talmo parse "${1:-samples/x12-overview.msg}"
