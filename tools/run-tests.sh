#!/usr/bin/env bash
# Sets up the machine, builds everything, replays the fuzz corpora under the sanitizers, then
# runs every test; ends with CTest's summary. GORVANTH_FUZZ_REPLAY=0 skips the sanitizer replay.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
if [[ "${GORVANTH_FUZZ_REPLAY:-1}" != 0 ]]; then
    "$root/tools/fuzz-replay.sh"
fi
build="${GORVANTH_BUILD_DIR:-$root/build}"
jobs="${GORVANTH_JOBS:-$(nproc)}"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
