#!/usr/bin/env bash
# What GorvanthApp costs while it sits idle on the playing page, at each window scale: the real
# program on a private Xvfb (a screen big enough for 200 %, so no scale is capped), a scratch
# per-user folder, the build's demo library, software rendering (Xvfb's GL is a software
# rasteriser, where the editor renders in software anyway). Once the library has loaded and the
# intro has played, it samples the program's CPU time (/proc: user + system, every thread) over a
# measured stretch and prints it as a share of one core, with the X server's share beside it (the
# server paints what the program sends), the busiest threads, and the resident memory split
# into heap and other anonymous memory, mapped files and shared memory.
#
#     tools/standalone-idle-bench.sh [BUILD_DIR] [--seconds N] [--scales "1 1.5 2"]
#
# The goal is at most 5 % of a core at every scale. Run by hand; nothing is checked.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORVANTH_BUILD_DIR:-$root/build}"
seconds=10
scales="1 1.5 2"
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --scales) scales="$2"; shift 2 ;;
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
    rm -rf "$work"
}
trap cleanup EXIT

# A private server with room for the window at 200 % (2154 x 1170 with its title bar).
. "$root/tools/private-xvfb.sh"
start_private_xvfb "$work" 2560x1600x24 && xvfb_pid=$XVFB_PID || { echo "standalone-idle-bench: Xvfb did not start" >&2; exit 1; }

library="$build/demo-library"
[ -e "$library/complete" ] || { library="$work/library"; "$makelib" --out "$library" --size small >/dev/null 2>&1; }

ticks=$(getconf CLK_TCK)
# user + system ticks of a process or thread (fields 14 and 15 of its stat line, after the name).
cpu_ticks() { sed 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; }
kb() { awk -v k="$1" '$1 == k":" { print $2 }' "/proc/$app_pid/smaps_rollup" 2>/dev/null || echo 0; }

printf "%-6s %10s %10s %9s %9s %9s %9s   %s\n" scale "app %core" "Xvfb %core" "RSS MB" "anon MB" "file MB" "shmem MB" "busiest threads (%core)"
for scale in $scales; do
    export GORVANTH_USER_DATA_DIR="$work/user-$scale"
    mkdir -p "$GORVANTH_USER_DATA_DIR"
    "$makelib" --use-if-unset "$library" >/dev/null
    echo 0 >"$GORVANTH_USER_DATA_DIR/GPUConfig.txt"
    [ "$scale" = 1 ] || echo "$scale" >"$GORVANTH_USER_DATA_DIR/scale.txt"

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

    declare -A before=()
    for t in /proc/"$app_pid"/task/*; do before[$t]=$(cpu_ticks "$t/stat" 2>/dev/null || echo 0); done
    a0=$(cpu_ticks "/proc/$app_pid/stat"); x0=$(cpu_ticks "/proc/$xvfb_pid/stat"); t0=$(date +%s.%N)
    sleep "$seconds"
    a1=$(cpu_ticks "/proc/$app_pid/stat"); x1=$(cpu_ticks "/proc/$xvfb_pid/stat"); t1=$(date +%s.%N)
    busiest=""
    for t in /proc/"$app_pid"/task/*; do
        [ -n "${before[$t]:-}" ] || continue
        d=$(( $(cpu_ticks "$t/stat" 2>/dev/null || echo 0) - ${before[$t]} ))
        [ "$d" -gt 0 ] && busiest+="$d $(cat "$t/comm" 2>/dev/null | tr ' ' '_')"$'\n'
    done
    wall=$(echo "$t1 - $t0" | bc -l)
    pct() { echo "scale=1; 100 * $1 / $ticks / $wall" | bc -l; }
    threads=$(printf "%s" "$busiest" | sort -rn | head -4 | while read -r d n; do printf "%s %s  " "$n" "$(pct "$d")"; done)
    rss=$(kb Rss); anon=$(kb Anonymous); file=$(( $(kb Rss) - $(kb Anonymous) - $(kb Shared_Hugetlb) ))
    shmem=$(awk '$1 == "RssShmem:" { print $2 }' "/proc/$app_pid/status")
    file=$(( file - shmem ))
    printf "%-6s %10s %10s %9d %9d %9d %9d   %s\n" "$scale" "$(pct $((a1 - a0)))" "$(pct $((x1 - x0)))" \
        $((rss / 1024)) $((anon / 1024)) $((file / 1024)) $((shmem / 1024)) "$threads"
    unset before

    kill -TERM "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
done
