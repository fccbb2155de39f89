#!/usr/bin/env bash
# Sets up the machine, builds everything, replays the fuzz corpora under the sanitizers, then
# runs every test; ends with CTest's summary. GORVANTH_FUZZ_REPLAY=0 skips the sanitizer replay.
# In a sanitizer build every test runs under the sanitizers (see docs/README.md, Running tests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${GORVANTH_BUILD_DIR:-$root/build}"
# A sanitizer build (GORVANTH_CMAKE_ARGS=-DGORVANTH_SANITIZE=...) replays the corpora itself:
# its fuzz_corpus_* tests and the sanitizer checks run under its own sanitizers.
sanitize="$(sed -n 's/^GORVANTH_SANITIZE:STRING=//p' "$build/CMakeCache.txt")"
if [[ "${GORVANTH_FUZZ_REPLAY:-1}" != 0 && -z "$sanitize" ]]; then
    "$root/tools/fuzz-replay.sh"
fi
jobs="${GORVANTH_JOBS:-$(nproc)}"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
