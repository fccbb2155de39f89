#!/usr/bin/env bash
# Configures and builds everything into ./build (or $GORVANTH_BUILD_DIR).
# Extra arguments go to the build step (e.g. --target framework_tests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORVANTH_BUILD_DIR:-$root/build}"
jobs="${GORVANTH_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${GORVANTH_BUILD_TYPE:-Release}" \
    ${GORVANTH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs" "$@"
