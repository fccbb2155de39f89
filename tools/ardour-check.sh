#!/usr/bin/env bash
# Headless host check of a plug-in in Debian's Ardour (ardour7-lua, Dummy backend, no GUI): a
# session with one track holding the plug-in, live input heard on the track's meter, a recorded
# take, the session exported to a WAV file and that file checked for sound, one parameter set by
# the host, then the session saved, closed and opened again with the plug-in in place and the
# parameter values Ardour shows read back (the one it set must come back; VST3 parameters must all
# read back at their values, LV2 ones are reported). --repeat runs the whole flow that many times,
# each in a fresh ardour7-lua, and fails on the first run that fails or brings Ardour down.
#
#     tools/ardour-check.sh                      # GorvanthPlugin (LV2) on a MIDI track
#     tools/ardour-check.sh --fx                 # VorlakFX (LV2) on an audio track
#     tools/ardour-check.sh --fx --format vst3   # VorlakFX as VST3
#     tools/ardour-check.sh --all                # both plug-ins, both formats, 20 runs each
#     tools/ardour-check.sh --uri URI --track audio --lv2-path DIR   # any LV2 effect on an audio track
#
# Options:
#   --fx             the effects-only plug-in: --uri https://quenmark.com/plugins/vorlakfx --track audio
#                    --lv2-path the build tree's VorlakFX bundle folder
#   --format F       lv2 (default) or vst3 (the build tree's bundle, found by its name)
#   --repeat N       run the flow N times (default 1)
#   --all            GorvanthPlugin and VorlakFX, LV2 and VST3, each --repeat times (default 20)
#   --uri URI        LV2 URI of the plug-in (default: https://quenmark.com/plugins/gorvanth)
#   --track KIND     midi (notes to an instrument) or audio (a sine through an effect); default midi
#   --lv2-path DIR   folder holding the .lv2 bundle, put first in LV2_PATH (default: the build
#                    tree's GorvanthPlugin bundle folder)
#   --library DIR    sample library the instrument is pointed at (default: build/demo-library,
#                    made with gorvanth-makelib when missing)
#   --keep DIR       work in DIR and keep the session and the WAV (default: a temporary folder)
#   --wait SECONDS   how long the live check waits for the first sound (default 90)
#   --host-simd      keep Ardour's own choice of mixing routines even when the host probe below
#                    finds them faulty (to reproduce the host's fault)
#
# Host probe: before the runs, tools/ardour-mix-probe.lua checks whether this Ardour's buffer-mixing
# routine writes past the samples it is given. Debian's Ardour 7.3 does on a CPU with AVX-512F (up
# to 7 samples past the end when the buffers differ in alignment); its export mixes the master bus
# into a buffer of one block with it, so every export may damage Ardour's heap, and Ardour aborts
# later ("free(): invalid next size", "double free or corruption"), with any plug-in or none. When
# the probe finds the fault the check runs Ardour without its AVX-512 routines (ARDOUR_FPU_FLAGS,
# Ardour's override of the CPU features it detects, set to what the CPU has but AVX-512) and says so.
#
# The plug-ins' per-user folder is a scratch folder (GORVANTH_USER_DATA_DIR), so the check never
# touches the user's own settings; Ardour's configuration, cache and VST3 folder are scratch
# folders too. Installs the optional package "ardour" when ardour7-lua is missing
# (tools/packages.txt lists it as optional; CI does not run this check).
# Exit status: 0 when every run passed, 1 when a step failed, 2 for bad usage.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORVANTH_BUILD_DIR:-$root/build}"

fx=0
uri=""
track=""
format="lv2"
lv2dir=""
library="$build/demo-library"
keep=""
wait_s=90
repeat=""
all=0
host_simd=0

usage() { sed -n '2,45p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
    case "$1" in
        --fx) fx=1; shift ;;
        --format) format="${2:?}"; shift 2 ;;
        --repeat) repeat="${2:?}"; shift 2 ;;
        --all) all=1; shift ;;
        --uri) uri="${2:?}"; shift 2 ;;
        --track) track="${2:?}"; shift 2 ;;
        --lv2-path) lv2dir="${2:?}"; shift 2 ;;
        --library) library="${2:?}"; shift 2 ;;
        --keep) keep="${2:?}"; shift 2 ;;
        --wait) wait_s="${2:?}"; shift 2 ;;
        --host-simd) host_simd=1; shift ;;
        -h|--help) usage ;;
        *) echo "ardour-check: unknown option $1" >&2; usage ;;
    esac
done
case "$format" in lv2|vst3) ;; *) echo "ardour-check: --format is lv2 or vst3" >&2; exit 2 ;; esac
case "$track" in ""|midi|audio) ;; *) echo "ardour-check: --track is midi or audio" >&2; exit 2 ;; esac
[[ "$wait_s" =~ ^[0-9]+$ ]] || { echo "ardour-check: --wait takes whole seconds" >&2; exit 2; }
[ -z "$repeat" ] || [[ "$repeat" =~ ^[1-9][0-9]*$ ]] || { echo "ardour-check: --repeat takes a count" >&2; exit 2; }
[ -n "$repeat" ] || { [ "$all" -eq 1 ] && repeat=20 || repeat=1; }

if ! command -v ardour7-lua >/dev/null; then
    echo "ardour-check: installing the optional package ardour (ardour7-lua)"
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends ardour
fi

if [ -n "$keep" ]; then
    top="$(mkdir -p "$keep" && cd "$keep" && pwd)"
else
    top="$(mktemp -d /tmp/ardour-check.XXXXXX)"
    trap 'rm -rf "$top"' EXIT
fi

# The host probe: "<cases> <worst>" of the mixing routine writing past its samples (see the top).
probe_mix() {
    local out
    out="$(HOME="$top/probe" XDG_CONFIG_HOME="$top/probe/config" XDG_CACHE_HOME="$top/probe/cache" \
           timeout 120 ardour7-lua "$root/tools/ardour-mix-probe.lua" 2>&1)" || true
    sed -n 's/^check: mix overrun //p' <<<"$out" | tail -n 1
}
mkdir -p "$top/probe"
probe="$(probe_mix)"
[ -n "$probe" ] || { echo "ardour-check: the host probe (tools/ardour-mix-probe.lua) gave no answer" >&2; exit 1; }
if [ "${probe%% *}" != "0" ]; then
    echo "ardour-check: this Ardour's mixing routine writes up to ${probe##* } samples past the buffers it is given" \
         "(${probe%% *} of 10240 probe cases); its exports damage its own heap"
    if [ "$host_simd" -eq 1 ]; then
        echo "ardour-check: --host-simd: running with it anyway; Ardour may abort whatever the plug-in does"
    else
        # PBD::FPU's flags: flush-to-zero 0x1, denormals-are-zero 0x2, SSE 0x4, SSE2 0x8, AVX 0x10,
        # FMA 0x40 (AVX-512F, 0x80, left out). Every x86-64 CPU has the first four.
        flags=$((0x1 | 0x2 | 0x4 | 0x8))
        grep -qw avx /proc/cpuinfo && flags=$((flags | 0x10))
        grep -qw fma /proc/cpuinfo && flags=$((flags | 0x40))
        export ARDOUR_FPU_FLAGS="$flags"
        probe="$(probe_mix)"
        if [ "${probe%% *}" != "0" ]; then
            echo "ardour-check: FAILED: the mixing routine still writes past its buffers with ARDOUR_FPU_FLAGS=$flags" >&2
            exit 1
        fi
        echo "ardour-check: running Ardour without its AVX-512 routines (ARDOUR_FPU_FLAGS=$flags); the probe now passes"
    fi
fi

makelib="$build/tools/makelib/gorvanth-makelib"
if [ "$all" -eq 1 ] || { [ "$fx" -eq 0 ] && [ -z "$uri" ]; }; then
    [ -x "$makelib" ] || { echo "ardour-check: no $makelib to point the instrument at a library" >&2; exit 1; }
    [ -e "$library/config" ] || "$makelib" --out "$library" >/dev/null
fi

# The WAV must hold sound on every channel, and nothing that is not a number: peak and RMS per channel.
check_wav() {
python3 - "$1" <<'PY'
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
db = lambda x: 20 * math.log10(x) if x > 0 else float("-inf")
levels = []
for c in range(channels):
    ch = values[c::channels]
    peak = max((abs(v) for v in ch), default=0.0)
    rms = math.sqrt(sum(v * v for v in ch) / len(ch)) if ch else 0.0
    levels.append((peak, rms))
print(f"  export: {len(values) // channels / rate:.2f} s, {channels} channels, {rate} Hz, "
      + ", ".join(f"channel {c + 1} peak {db(p):.1f} dBFS RMS {db(r):.1f} dBFS" for c, (p, r) in enumerate(levels)))
if not all(math.isfinite(v) for v in values):
    sys.exit("ardour-check: FAILED: the export holds non-finite samples")
for c, (p, _) in enumerate(levels):
    if p < 10 ** (-60 / 20):
        sys.exit(f"ardour-check: FAILED: channel {c + 1} of the export is silent")
PY
}

# One run of the flow in a fresh folder: <plug-in: instrument|fx|custom> <format> <strict I/O 1|0> <folder>
run_once() {
    local which="$1" fmt="$2" strict="$3" work="$4"
    local puri ptrack pdir pname bundle
    case "$which" in
        instrument) puri="https://quenmark.com/plugins/gorvanth"; ptrack="midi"; pname="GorvanthPlugin"
                    pdir="$build/plugin/GorvanthPlugin_artefacts/Release" ;;
        fx) puri="https://quenmark.com/plugins/vorlakfx"; ptrack="audio"; pname="VorlakFX"
            pdir="$build/fxplugin/VorlakFX_artefacts/Release" ;;
        custom) puri="$uri"; ptrack="${track:-midi}"; pname=""; pdir="" ;;
    esac
    [ -z "$track" ] || ptrack="$track"
    rm -rf "$work"
    mkdir -p "$work/user" "$work/export" "$work/home"

    # A scratch per-user folder for the plug-ins; the instrument is pointed at the sample library.
    export GORVANTH_USER_DATA_DIR="$work/user"
    if [ "$puri" = "https://quenmark.com/plugins/gorvanth" ]; then
        "$makelib" --use-if-unset "$library" >/dev/null
    fi
    # Ardour keeps its configuration, its plug-in cache and the VST3 folder it searches under the
    # home folder: scratch folders too.
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
    export CHECK_TRACK="$ptrack" CHECK_DIR="$work" CHECK_WAIT="$wait_s" CHECK_STRICT="$strict"
    if [ "$fmt" = "vst3" ]; then
        [ -n "$pname" ] || { echo "ardour-check: --format vst3 needs --fx or the instrument" >&2; return 2; }
        bundle="$pdir/VST3/$pname.vst3"
        [ -d "$bundle" ] || { echo "ardour-check: no VST3 bundle $bundle (build first: tools/build.sh)" >&2; return 1; }
        mkdir -p "$HOME/.vst3"
        ln -s "$bundle" "$HOME/.vst3/"
        # The headless session reads Ardour's plug-in cache only: index the bundle first.
        LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/$pname.vst3" >"$work/scan.log" 2>&1 || true
        export CHECK_TYPE="VST3" CHECK_URI="$pname" LV2_PATH="/nonexistent"
    else
        local dir="${lv2dir:-$pdir/LV2}"
        [ -d "$dir" ] || { echo "ardour-check: no LV2 folder $dir (build first: tools/build.sh)" >&2; return 1; }
        export CHECK_TYPE="LV2" CHECK_URI="$puri" LV2_PATH="$dir"
    fi

    local log="$work/ardour.log" status=0
    timeout $((wait_s + 240)) ardour7-lua "$root/tools/ardour-check.lua" >"$log" 2>&1 || status=$?
    grep '^check:' "$log" | sed 's/^check: /  /' || true
    if [ "$status" -ne 0 ] || grep -q '^check: FAIL' "$log" || ! grep -q '^check: done' "$log"; then
        echo "ardour-check: FAILED (ardour7-lua exit status $status); its output:" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
    check_wav "$work/export/render.wav"
}

# Runs one plug-in and format `repeat` times; an effect alternates between a track with strict
# I/O (odd runs) and one that takes the plug-in's outputs (even runs).
run_series() {
    local which="$1" fmt="$2" i strict started=$SECONDS
    for ((i = 1; i <= repeat; i++)); do
        strict=1
        if [ "$which" != "instrument" ] && [ $((i % 2)) -eq 0 ]; then strict=0; fi
        echo "ardour-check: $which, $fmt, run $i of $repeat$([ "$strict" = 1 ] && echo ", strict I/O")"
        if ! run_once "$which" "$fmt" "$strict" "$top/$which-$fmt-$i"; then
            echo "ardour-check: FAILED in run $i of $which ($fmt)" >&2
            return 1
        fi
        [ -n "$keep" ] || rm -rf "$top/$which-$fmt-$i"
    done
    echo "ardour-check: $which ($fmt): $repeat runs passed in $((SECONDS - started)) s"
}

started=$SECONDS
if [ "$all" -eq 1 ]; then
    for which in instrument fx; do
        for fmt in lv2 vst3; do
            run_series "$which" "$fmt"
        done
    done
elif [ -n "$uri" ]; then
    run_series custom "$format"
else
    run_series "$([ "$fx" -eq 1 ] && echo fx || echo instrument)" "$format"
fi
echo "ardour-check: passed in $((SECONDS - started)) s${keep:+ (sessions and WAVs kept in $top)}"
