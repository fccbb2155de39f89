#!/usr/bin/env bash
# Sets up the machine, builds everything and starts the main program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${GORVANTH_BUILD_DIR:-$root/build}"
app=$(find "$build" -type f -name GorvanthApp -perm -u+x 2>/dev/null | head -n 1)
if [ -n "$app" ]; then
    exec "$app" "$@"
fi
# Until the standalone application exists: make the demo library into the build folder (again
# when the generator was rebuilt since) and render the demo phrase shipped in the tree
# (tools/render/demo/demo_phrase.mid) through the whole plug-in, with the demo state's effect chain
# (a pedal, an amplifier, a cabinet), to a WAV file.
makelib="$build/tools/makelib/gorvanth-makelib"
render="$build/tools/render/gorvanth-render"
if [ -x "$makelib" ] && [ -x "$render" ]; then
    library="$build/demo-library"
    if [ ! -e "$library/config" ] || [ "$makelib" -nt "$library/config" ]; then
        "$makelib" --out "$library"
    fi
    wav="$build/demo_phrase.wav"
    "$render" --library "$library" --midi "$root/tools/render/demo/demo_phrase.mid" \
        --state "$root/tools/render/demo/demo_state.gvn" --out "$wav" "$@"
    echo "The demo phrase is rendered to: $wav"
    exit 0
fi
echo "Built:"
find "$build" -maxdepth 3 -type f \( -name '*.a' -o -name '*_tests' -o -name '*_bench' -o -name '*.so' \) \
    -printf '  %P\n' | sort
echo "The standalone application is not part of this build yet; the libraries, tools and tests above are."
