#!/usr/bin/env bash
# Sets up the machine, builds everything (the demo sample library with it) and starts the
# instrument: the standalone application GorvanthApp where an X display can be opened, otherwise
# (a server or CI machine) the demo phrase rendered through the whole plug-in to a WAV file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh"
build="${GORVANTH_BUILD_DIR:-$root/build}"
makelib="$build/tools/makelib/gorvanth-makelib"
render="$build/tools/render/gorvanth-render"
app="$build/standalone/GorvanthApp"

# The demo library, which the build made in the build folder (again when the generator changed),
# and the user's sample folder when none is set yet, so the instrument plays without being asked.
library="$build/demo-library"
if [ ! -e "$library/complete" ]; then
    "$makelib" --out "$library"
fi
"$makelib" --use-if-unset "$library"

display_opens() {
    [ -n "${DISPLAY:-}" ] || return 1
    python3 - <<'PY'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = x11.XOpenDisplay(None)
if display:
    x11.XCloseDisplay(ctypes.c_void_p(display))
sys.exit(0 if display else 1)
PY
}

if [ -x "$app" ] && display_opens; then
    echo "Starting the standalone application: $app"
    exec "$app" "$@"
fi

# No display: the demo phrase shipped in the tree (tools/render/demo/demo_phrase.mid) through the
# whole plug-in, with the demo state's effect chain (a pedal, an amplifier, a cabinet).
wav="$build/demo_phrase.wav"
"$render" --library "$library" --midi "$root/tools/render/demo/demo_phrase.mid" \
    --state "$root/tools/render/demo/demo_state.gvn" --out "$wav" "$@"
echo "No X display to open the standalone application on; the demo phrase is rendered to: $wav"
