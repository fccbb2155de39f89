#!/usr/bin/env bash
# Headless host check of an LV2 plug-in in Debian's Ardour (ardour7-lua, Dummy backend, no GUI):
# a session with one track holding the plug-in, live input heard on the track's meter, a recorded
# take, the session exported to a WAV file, and that file checked for sound.
#
#     tools/ardour-check.sh                      # GorvanthPlugin on a MIDI track
#     tools/ardour-check.sh --fx                 # VorlakFX on an audio track
#     tools/ardour-check.sh --uri URI --track audio --lv2-path DIR   # any effect on an audio track
#
# Options:
#   --fx             the effects-only plug-in: --uri https://quenmark.com/plugins/vorlakfx --track audio
#                    --lv2-path the build tree's VorlakFX bundle folder
#   --uri URI        LV2 URI of the plug-in (default: https://quenmark.com/plugins/gorvanth)
#   --track KIND     midi (notes to an instrument) or audio (a sine through an effect); default midi
#   --lv2-path DIR   folder holding the .lv2 bundle, put first in LV2_PATH (default: the build
#                    tree's GorvanthPlugin bundle folder)
#   --library DIR    sample library the instrument is pointed at (default: build/demo-library,
#                    made with gorvanth-makelib when missing)
#   --keep DIR       work in DIR and keep the session and the WAV (default: a temporary folder)
#   --wait SECONDS   how long the live check waits for the first sound (default 90)
#
# The plug-ins' per-user folder is a scratch folder (GORVANTH_USER_DATA_DIR), so the check never
# touches the user's own settings. Installs the optional package "ardour" when ardour7-lua is
# missing (tools/packages.txt lists it as optional; CI does not run this check).
# Exit status: 0 when the export holds sound, 1 when a step failed, 2 for bad usage.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORVANTH_BUILD_DIR:-$root/build}"

uri="https://quenmark.com/plugins/gorvanth"
track="midi"
lv2dir="$build/plugin/GorvanthPlugin_artefacts/Release/LV2"
library="$build/demo-library"
keep=""
wait_s=90

usage() { sed -n '2,25p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
    case "$1" in
        --fx) uri="https://quenmark.com/plugins/vorlakfx"; track="audio"
              lv2dir="$build/fxplugin/VorlakFX_artefacts/Release/LV2"; shift ;;
        --uri) uri="${2:?}"; shift 2 ;;
        --track) track="${2:?}"; shift 2 ;;
        --lv2-path) lv2dir="${2:?}"; shift 2 ;;
        --library) library="${2:?}"; shift 2 ;;
        --keep) keep="${2:?}"; shift 2 ;;
        --wait) wait_s="${2:?}"; shift 2 ;;
        -h|--help) usage ;;
        *) echo "ardour-check: unknown option $1" >&2; usage ;;
    esac
done
case "$track" in midi|audio) ;; *) echo "ardour-check: --track is midi or audio" >&2; exit 2 ;; esac
[[ "$wait_s" =~ ^[0-9]+$ ]] || { echo "ardour-check: --wait takes whole seconds" >&2; exit 2; }

if ! command -v ardour7-lua >/dev/null; then
    echo "ardour-check: installing the optional package ardour (ardour7-lua)"
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends ardour
fi

[ -d "$lv2dir" ] || { echo "ardour-check: no LV2 folder $lv2dir (build first: tools/build.sh)" >&2; exit 1; }

if [ -n "$keep" ]; then
    work="$(mkdir -p "$keep" && cd "$keep" && pwd)"
    rm -rf "$work/session" "$work/export" "$work/user"
else
    work="$(mktemp -d /tmp/ardour-check.XXXXXX)"
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/user" "$work/export"

# A scratch per-user folder for the plug-ins; the instrument is pointed at the sample library.
export GORVANTH_USER_DATA_DIR="$work/user"
makelib="$build/tools/makelib/gorvanth-makelib"
if [ "$uri" = "https://quenmark.com/plugins/gorvanth" ]; then
    [ -x "$makelib" ] || { echo "ardour-check: no $makelib to point the instrument at a library" >&2; exit 1; }
    [ -e "$library/config" ] || "$makelib" --out "$library" >/dev/null
    "$makelib" --use-if-unset "$library" >/dev/null
fi

export LV2_PATH="$lv2dir${LV2_PATH:+:$LV2_PATH}"
export CHECK_URI="$uri" CHECK_TRACK="$track" CHECK_DIR="$work" CHECK_WAIT="$wait_s"
# Ardour keeps its own configuration under the home folder; give it a scratch one too.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

log="$work/ardour.log"
echo "ardour-check: $uri, $track track (LV2_PATH=$LV2_PATH)"
status=0
timeout $((wait_s + 240)) ardour7-lua "$root/tools/ardour-check.lua" >"$log" 2>&1 || status=$?
grep '^check:' "$log" | sed 's/^check: /  /' || true
if [ "$status" -ne 0 ] || grep -q '^check: FAIL' "$log" || ! grep -q '^check: done' "$log"; then
    echo "ardour-check: FAILED (ardour7-lua exit status $status); its output:" >&2
    tail -n 40 "$log" >&2
    exit 1
fi

# The export must hold sound: peak and RMS of the whole file.
python3 - "$work/export/render.wav" <<'PY'
import struct, sys, math
path = sys.argv[1]
data = open(path, "rb").read()
if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
    sys.exit(f"ardour-check: {path} is not a WAV file")
fmt = samples = None
i = 12
while i + 8 <= len(data):
    cid, size = data[i:i+4], struct.unpack("<I", data[i+4:i+8])[0]
    body = data[i+8:i+8+size]
    if cid == b"fmt ":
        fmt = struct.unpack("<HHIIHH", body[:16])
    elif cid == b"data":
        samples = body
    i += 8 + size + (size & 1)
if fmt is None or samples is None:
    sys.exit(f"ardour-check: {path} has no format or no data")
tag, channels, rate, _, _, bits = fmt
if tag == 3 and bits == 32:
    values = [v for (v,) in struct.iter_unpack("<f", samples[:len(samples) // 4 * 4])]
elif tag in (1, 0xFFFE) and bits in (16, 24, 32):
    width = bits // 8
    scale = float(1 << (bits - 1))
    values = [int.from_bytes(samples[k:k+width], "little", signed=True) / scale
              for k in range(0, len(samples) - width + 1, width)]
else:
    sys.exit(f"ardour-check: unexpected WAV format {fmt}")
peak = max((abs(v) for v in values), default=0.0)
rms = math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0
db = lambda x: 20 * math.log10(x) if x > 0 else float("-inf")
print(f"  export: {len(values) // channels / rate:.2f} s, {channels} channels, {rate} Hz, "
      f"peak {db(peak):.1f} dBFS, RMS {db(rms):.1f} dBFS")
if not all(math.isfinite(v) for v in values):
    sys.exit("ardour-check: FAILED: the export holds non-finite samples")
if peak < 10 ** (-60 / 20):
    sys.exit("ardour-check: FAILED: the export is silent")
PY
echo "ardour-check: passed${keep:+ (session and WAV kept in $work)}"
