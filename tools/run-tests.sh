#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; ends with CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${GORVANTH_BUILD_DIR:-$root/build}"
jobs="${GORVANTH_JOBS:-$(nproc)}"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
