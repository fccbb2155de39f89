#!/usr/bin/env bash
# Fuzzes one target longer with clang's libFuzzer (ASan + UBSan):
#
#     tools/fuzz.sh <name> [seconds] [more libFuzzer options]      # e.g. tools/fuzz.sh tsv_json 600
#
# Builds build-fuzz/ (clang, GORVANTH_SANITIZE=fuzz: everything instrumented) and runs
# <name>_fuzzer on a scratch copy of fuzz/corpus/<name> for the given seconds (default 600) with
# $GORVANTH_JOBS workers (default 1). An input that runs longer than $GORVANTH_FUZZ_TIMEOUT
# seconds (default 10) is reported as a hang and written as timeout-<hash>. New inputs stay in the
# scratch folder, printed at the end; a crash is written to the current folder as crash-<hash>. Once it is fixed, add that file to
# fuzz/corpus/<name>/ so CTest replays it in every build (fuzz_corpus_<name>).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="${1:?usage: tools/fuzz.sh <name> [seconds] [libFuzzer options]}"
seconds="${2:-600}"
shift $(( $# >= 2 ? 2 : 1 ))
build="${GORVANTH_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${GORVANTH_JOBS:-1}"

[[ -d "$root/fuzz/corpus/$name" ]] || { echo "no corpus fuzz/corpus/$name" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGORVANTH_SANITIZE=fuzz -DGORVANTH_BUILD_TESTS=OFF -DGORVANTH_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${GORVANTH_BUILD_JOBS:-3}" --target "${name}_fuzzer"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/gorvanth-fuzz-$name.XXXXXX")"
cp "$root/fuzz/corpus/$name/"* "$scratch/"
parallel=()
if (( jobs > 1 )); then
    parallel=(-fork="$jobs")  # workers in parallel; their output goes to fuzz-<n>.log
fi
"$build/fuzz/${name}_fuzzer" "$scratch" -max_total_time="$seconds" -timeout="${GORVANTH_FUZZ_TIMEOUT:-10}" \
    "${parallel[@]}" "$@"
echo "corpus grown in $scratch"
