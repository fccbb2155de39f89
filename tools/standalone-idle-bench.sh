#!/usr/bin/env bash
# What GorvanthApp costs while it sits idle on the playing page, at each window scale: the real
# program on a private Xvfb (a screen big enough for 200 %, so no scale is capped), a scratch
# per-user folder, the build's demo library, software rendering (Xvfb's GL is a software
# rasteriser, where the editor renders in software anyway). Once the library has loaded and the
# intro has played, it samples the program's CPU time (/proc: user + system, every thread) over a
# measured stretch and prints it as a share of one core: the whole program, the editor's two
# threads (message and JUCE timer) and the rest (audio callback, disk streaming), with the X
# server's share beside it (the server paints what the program sends), and the resident memory
# split into anonymous memory (heap, stacks), mapped files (code, fonts) and shared memory (JACK's
# port buffers).
#
#     tools/standalone-idle-bench.sh [BUILD_DIR] [--seconds N] [--scales "1 1.5 2"] [--no-jack]
#
# The goal: the idle editor at most 5 % of a core at every scale. Run by hand; nothing is checked.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORVANTH_BUILD_DIR:-$root/build}"
seconds=10
scales="1 1.5 2"
nojack=""
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --scales) scales="$2"; shift 2 ;;
        --no-jack) nojack=1; shift ;;
        *) build="$1"; shift ;;
    esac
done
app="$build/standalone/GorvanthApp"
makelib="$build/tools/makelib/gorvanth-makelib"
[ -x "$app" ] && [ -x "$makelib" ] || { echo "standalone-idle-bench: build GorvanthApp and gorvanth-makelib first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "standalone-idle-bench: Xvfb is not installed" >&2; exit 1; }

work="$(mktemp -d /tmp/standalone-idle-bench.XXXXXX)"
app_pid=""
xvfb_pid=""
cleanup() {
    [ -z "$app_pid" ] || { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
    [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
    [ -z "${jack_pid:-}" ] || { kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT

# A private server with room for the window at 200 % (2154 x 1170 with its title bar).
. "$root/tools/private-xvfb.sh"
start_private_xvfb "$work" 2560x1600x24 && xvfb_pid=$XVFB_PID || { echo "standalone-idle-bench: Xvfb did not start" >&2; exit 1; }

# Audio through a JACK server on its dummy back end where jackd is installed (the state a player
# sees: the audio thread runs); without one the program opens no device and shows its notice.
jack_pid=""
device="none (the no-device notice is open)"
if [ -z "$nojack" ] && command -v jackd >/dev/null && command -v jack_wait >/dev/null; then
    export JACK_DEFAULT_SERVER="gorvanth-idle-bench-$$"
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    if jack_wait -w -t 15 >/dev/null 2>&1; then device="JACK dummy, 48 kHz, 256 frames"; else kill "$jack_pid"; jack_pid=""; fi
fi

library="$build/demo-library"
[ -e "$library/complete" ] || { library="$work/library"; "$makelib" --out "$library" --size small >/dev/null 2>&1; }

ticks=$(getconf CLK_TCK)
# user + system ticks of a process or thread (fields 14 and 15 of its stat line, after the name).
cpu_ticks() { sed 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; }
kb() { awk -v k="$1" '$1 == k":" { print $2 }' "/proc/$app_pid/smaps_rollup" 2>/dev/null || echo 0; }

echo "audio device: $device; $seconds s measured per scale; shares of one core in %"
echo "  editor = the message thread + JUCE's timer thread (what the open, idle editor costs);"
echo "  audio = the other threads (audio callback, disk streaming, loader)"
printf "%-6s %6s %7s %8s %6s %6s %6s %8s %8s %8s %8s\n" scale total editor message timer audio Xvfb "RSS MB" "anon MB" "file MB" "shm MB"
for scale in $scales; do
    export GORVANTH_USER_DATA_DIR="$work/user-$scale"
    mkdir -p "$GORVANTH_USER_DATA_DIR"
    "$makelib" --use-if-unset "$library" >/dev/null
    echo 0 >"$GORVANTH_USER_DATA_DIR/GPUConfig.txt"
    [ "$scale" = 1 ] || echo "$scale" >"$GORVANTH_USER_DATA_DIR/scale.txt"
    [ -z "$jack_pid" ] || cat >"$GORVANTH_USER_DATA_DIR/standalone_settings.txt" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
             audioDeviceRate="48000" audioDeviceBufferSize="256"/>
EOF

    "$app" >"$work/app-$scale.log" 2>&1 &
    app_pid=$!
    up=0
    for _ in $(seq 600); do
        kill -0 "$app_pid" 2>/dev/null || { echo "standalone-idle-bench: GorvanthApp ended at scale $scale" >&2; tail "$work/app-$scale.log" >&2; exit 1; }
        if grep -q "Application dispatch loop started good" "$work/app-$scale.log"; then up=1; break; fi
        sleep 0.1
    done
    [ "$up" -eq 1 ] || { echo "standalone-idle-bench: GorvanthApp did not come up" >&2; exit 1; }
    sleep 8   # the library loads, the loading page fades out, the intro plays

    # Ticks per thread group: m(essage), t(imer), a(udio and the rest).
    group_ticks() {
        local m=0 t=0 a=0 task n d
        for task in /proc/"$app_pid"/task/*; do
            d=$(cpu_ticks "$task/stat" 2>/dev/null || echo 0)
            n=$(cat "$task/comm" 2>/dev/null || true)
            if [ "${task##*/}" = "$app_pid" ]; then m=$((m + d)); elif [ "$n" = "JUCE Timer" ]; then t=$((t + d)); else a=$((a + d)); fi
        done
        echo "$m $t $a"
    }
    read -r m0 t0 a0 < <(group_ticks); x0=$(cpu_ticks "/proc/$xvfb_pid/stat"); w0=$(date +%s.%N)
    sleep "$seconds"
    read -r m1 t1 a1 < <(group_ticks); x1=$(cpu_ticks "/proc/$xvfb_pid/stat"); w1=$(date +%s.%N)
    wall=$(echo "$w1 - $w0" | bc -l)
    pct() { echo "scale=1; 100 * $1 / $ticks / $wall" | bc -l | sed 's/^\./0./'; }
    rss=$(kb Rss); anon=$(kb Anonymous)
    shmem=$(awk '$1 == "RssShmem:" { print $2 }' "/proc/$app_pid/status")
    file=$(( rss - anon - shmem ))
    printf "%-6s %6s %7s %8s %6s %6s %6s %8d %8d %8d %8d\n" "$scale" "$(pct $((m1 + t1 + a1 - m0 - t0 - a0)))" \
        "$(pct $((m1 + t1 - m0 - t0)))" "$(pct $((m1 - m0)))" "$(pct $((t1 - t0)))" "$(pct $((a1 - a0)))" "$(pct $((x1 - x0)))" \
        $((rss / 1024)) $((anon / 1024)) $((file / 1024)) $((shmem / 1024))

    kill -TERM "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
done
