#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; ends with CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${GORVANTH_BUILD_DIR:-$root/build}"
jobs="${GORVANTH_JOBS:-$(nproc)}"
status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" "$@") || status=$?

# The fuzz corpora once more, under ASan + UBSan (tools/fuzz-replay.sh, its own build folder):
# the reproducers kept there only show a regression with the sanitizers on.
# GORVANTH_FUZZ_REPLAY=0 skips it.
if [[ "${GORVANTH_FUZZ_REPLAY:-1}" != 0 ]]; then
    "$root/tools/fuzz-replay.sh" || status=$?
fi
exit "$status"
