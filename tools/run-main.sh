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
echo "Built:"
find "$build" -maxdepth 3 -type f \( -name '*.a' -o -name '*_tests' -o -name '*_bench' -o -name '*.so' \) \
    -printf '  %P\n' | sort
echo "The standalone application is not part of this build yet; the libraries, tools and tests above are."
