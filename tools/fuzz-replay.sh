#!/usr/bin/env bash
# Replays every fuzz corpus (fuzz/corpus/<name>, with the crash reproducers kept there) under
# AddressSanitizer and UndefinedBehaviorSanitizer, stopping at the first report:
#
#     tools/fuzz-replay.sh
#
# The ordinary build replays the corpora too (CTest label "fuzz"), but without sanitizers an
# out-of-bounds read or a signed overflow that a reproducer once triggered passes unnoticed.
# The same instrumented build then runs the checks that only mean something under the
# sanitizers (CTest label "sanitizer"): the editor opened and closed 100 times on a private Xvfb
# while an audio thread plays, checked by LeakSanitizer at exit.
# Builds only the <name>_replay programs, the <name>_sanitizer_check programs and the libraries they link,
# instrumented (Release, JUCE's recommended -O3), in build-replay/ (or $GORVANTH_REPLAY_BUILD_DIR), with $GORVANTH_JOBS
# jobs (default: every core). The JUCE modules are compiled as the ordinary build compiles them
# (not instrumented), so after tools/build.sh they come from ccache.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORVANTH_REPLAY_BUILD_DIR:-$root/build-replay}"
jobs="${GORVANTH_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O3 -DNDEBUG" \
    -DGORVANTH_SANITIZE_JUCE=OFF -DGORVANTH_SANITIZE=address -DGORVANTH_BUILD_BENCHMARKS=OFF >/dev/null

mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\([A-Za-z0-9_]*_replay\):.*/\1/p' | sort -u)
(( ${#targets[@]} > 0 )) || { echo "no fuzz replay programs in $build" >&2; exit 1; }
mapfile -t -O "${#targets[@]}" targets < <(cmake --build "$build" --target help | sed -n 's/^\([A-Za-z0-9_]*_sanitizer_check\):.*/\1/p' | sort -u)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
cd "$build"
ctest --output-on-failure -j "$jobs" -L '^(fuzz|sanitizer)$'
