#!/usr/bin/env bash
# GorvanthApp on real devices without sound hardware: a private JACK server on its dummy backend
# for audio, ALSA's sequencer ("Midi Through") for MIDI, a private Xvfb for the window.
#
#     tools/standalone-jack-check.sh [--keep DIR] [--library DIR] [--seconds N]
#
# 1. starts `jackd --no-realtime -d dummy` under its own server name (the user's JACK server, if
#    any, is left alone) and a private Xvfb;
# 2. starts build/standalone/GorvanthApp with a scratch per-user folder whose
#    "standalone_settings.txt" chooses the JACK device type and, where the sequencer exists, the
#    MIDI input "Midi Through Port-0"; the instrument is pointed at the demo library;
# 3. waits for the application's JACK output ports, records its first pair with jack_rec
#    while aplaymidi sends tools/render/demo/demo_phrase.mid to "Midi Through";
# 4. quits the application with SIGTERM (the system's quit request) and checks the clean end:
#    exit status 0, the trace lines of a normal quit, the device setup written back;
# 5. checks the recording: sound when notes were sent.
#
# Exit status: 0 passed; 1 a step failed; 2 bad usage; 77 the JACK half passed but the MIDI half
# could not run because this machine has no ALSA sequencer (/dev/snd/seq: containers and VMs
# without a sound driver), so no MIDI input exists to send notes to.
# Installs the optional packages jackd2, alsa-utils and xvfb when their programs are missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORVANTH_BUILD_DIR:-$root/build}"
app="$build/standalone/GorvanthApp"
makelib="$build/tools/makelib/gorvanth-makelib"
library="$build/demo-library"
phrase="$root/tools/render/demo/demo_phrase.mid"
keep=""
seconds=12

usage() { sed -n '2,24p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
    case "$1" in
        --keep) keep="${2:?}"; shift 2 ;;
        --library) library="${2:?}"; shift 2 ;;
        --seconds) seconds="${2:?}"; shift 2 ;;
        -h|--help) usage ;;
        *) echo "standalone-jack-check: unknown option $1" >&2; usage ;;
    esac
done
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -ge 3 ] || { echo "standalone-jack-check: --seconds takes a whole number, at least 3" >&2; exit 2; }
[ -x "$app" ] && [ -x "$makelib" ] || { echo "standalone-jack-check: build GorvanthApp and gorvanth-makelib first (tools/build.sh)" >&2; exit 1; }

need=()
command -v jackd >/dev/null || need+=(jackd2)
command -v aplaymidi >/dev/null || need+=(alsa-utils)
command -v Xvfb >/dev/null || need+=(xvfb)
if [ ${#need[@]} -gt 0 ]; then
    echo "standalone-jack-check: installing the optional packages ${need[*]}"
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi

if [ -n "$keep" ]; then
    work="$(mkdir -p "$keep" && cd "$keep" && pwd)"
    rm -rf "$work/user" "$work"/*.log "$work/out.wav"
else
    work="$(mktemp -d /tmp/standalone-jack-check.XXXXXX)"
fi
mkdir -p "$work/user"

pids=()
cleanup() {
    local i
    for (( i=${#pids[@]}-1; i>=0; i-- )); do
        kill "${pids[$i]}" 2>/dev/null || true
        wait "${pids[$i]}" 2>/dev/null || true
    done
    [ -n "$keep" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "standalone-jack-check: FAILED: $*" >&2; exit 1; }

# A private JACK server: clients started below find it through JACK_DEFAULT_SERVER.
export JACK_DEFAULT_SERVER="gorvanth-check-$$"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 15 >/dev/null 2>&1 || fail "the JACK server did not start (see $work/jackd.log)"

# A private X display.
. "$root/tools/private-xvfb.sh"
start_private_xvfb "$work" || fail "Xvfb did not start"
pids+=("$XVFB_PID")

# MIDI through ALSA's sequencer where there is one.
midi_port="" midi_input=""
if [ -c /dev/snd/seq ]; then
    midi_port="$(aplaymidi -l 2>/dev/null | awk '/Midi Through/ { print $1; exit }')"
    [ -n "$midi_port" ] && midi_input='<MIDIINPUT name="Midi Through Port-0"/>'
fi

export GORVANTH_USER_DATA_DIR="$work/user"
[ -e "$library/config" ] || "$makelib" --out "$library" >/dev/null
"$makelib" --use-if-unset "$library" >/dev/null
settings="$work/user/standalone_settings.txt"
cat >"$settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
             audioDeviceRate="48000" audioDeviceBufferSize="256">
  $midi_input
</DEVICESETUP>
EOF

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

# The application's JACK client ("Gorvanth"; JACK adds a number when the name is taken): its
# output ports, as many as the server's playback ports, connected to them.
client=""
for _ in $(seq 300); do
    client="$(jack_lsp 2>/dev/null | sed -n 's/^\(Gorvanth[^:]*\):out_1$/\1/p' | head -n1)"
    [ -n "$client" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "GorvanthApp ended early: $(tail -n 5 "$work/app.log")"
    sleep 0.2
done
[ -n "$client" ] || fail "GorvanthApp registered no JACK output ports within 60 s: $(tail -n 5 "$work/app.log")"
echo "  JACK client \"$client\": $(jack_lsp 2>/dev/null | grep -c "^$client:out_") output ports"
jack_lsp -c "$client:out_1" | grep -q "system:playback" || fail "$client:out_1 is not connected to the system's playback"

# Let the sample library load (the instrument is silent until it has), then record and play.
for _ in $(seq 600); do
    grep -q "Application dispatch loop started good" "$work/app.log" && break
    sleep 0.1
done
sleep 3
jack_rec -f "$work/out.wav" -d "$seconds" -b 16 "$client:out_1" "$client:out_2" >"$work/jack_rec.log" 2>&1 &
rec_pid=$!
pids+=("$rec_pid")
sleep 1
if [ -n "$midi_port" ]; then
    echo "  MIDI: demo phrase to $midi_port (Midi Through)"
    aplaymidi -p "$midi_port" "$phrase" || fail "aplaymidi could not send the phrase"
else
    echo "  MIDI: no ALSA sequencer (/dev/snd/seq) on this machine: no notes sent"
fi
wait "$rec_pid" || fail "jack_rec failed: $(cat "$work/jack_rec.log")"

# The system's quit request: a normal end.
kill -TERM "$app_pid"
app_status=0
wait "$app_pid" || app_status=$?
[ "$app_status" -eq 0 ] || fail "GorvanthApp exited with status $app_status: $(tail -n 5 "$work/app.log")"
for line in "Application shutdown by user, it's normally" "Application shutdown good" "shutdown GUI end"; do
    grep -qF "$line" "$work/app.log" || fail "GorvanthApp did not print \"$line\""
done
grep -q 'deviceType="JACK"' "$settings" || fail "the device setup was not written back to $settings"
echo "  GorvanthApp quit cleanly on SIGTERM; the JACK setup was written back"

python3 - "$work/out.wav" "${midi_port:+notes}" <<'PY'
import sys, wave, array, math
path, notes = sys.argv[1], len(sys.argv) > 2 and sys.argv[2] == "notes"
with wave.open(path) as w:
    if w.getsampwidth() != 2:
        sys.exit(f"standalone-jack-check: FAILED: expected 16-bit samples in {path}")
    frames, rate = w.getnframes(), w.getframerate()
    samples = array.array("h", w.readframes(frames))
peak = max((abs(s) for s in samples), default=0) / 32768.0
db = 20 * math.log10(peak) if peak > 0 else float("-inf")
print(f"  recorded {frames / rate:.1f} s at {rate} Hz from the application's JACK ports, peak {db:.1f} dBFS")
if frames < rate:
    sys.exit("standalone-jack-check: FAILED: the recording is shorter than a second")
if notes and peak < 10 ** (-50 / 20):
    sys.exit("standalone-jack-check: FAILED: notes went in, the output stayed silent")
PY

if [ -z "$midi_port" ]; then
    echo "standalone-jack-check: JACK audio passed; MIDI skipped (no ALSA sequencer here)"
    exit 77
fi
echo "standalone-jack-check: passed${keep:+ (logs and recording kept in $work)}"
