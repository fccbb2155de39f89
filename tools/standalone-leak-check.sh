#!/usr/bin/env bash
# GorvanthApp under valgrind's leak checker: started on a private Xvfb with a scratch per-user
# folder and a sample library, left running until its window is up and the library has loaded,
# then quit through the system's quit request (SIGTERM, the path of the window's close button).
# Fails on memory that is definitely, indirectly or possibly lost, on any memory error valgrind
# reports, on a non-zero exit status or a missing line of the normal end.
#
#     tools/standalone-leak-check.sh [BUILD_DIR]
#
# Exit status: 0 passed, 1 failed, 77 skipped (valgrind or Xvfb not installed, or a sanitized build,
# which valgrind cannot run: CTest sets GORVANTH_LEAK_CHECK_SANITIZED there). CTest runs it as
# "standalone_leak_check". The release build has no debug information, so a report names
# functions without lines; rebuild with -g for lines.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${GORVANTH_BUILD_DIR:-$root/build}}"
app="$build/standalone/GorvanthApp"
makelib="$build/tools/makelib/gorvanth-makelib"

[ -z "${GORVANTH_LEAK_CHECK_SANITIZED:-}" ] || {
    echo "standalone-leak-check: skipped: the build is sanitized ($GORVANTH_LEAK_CHECK_SANITIZED), which valgrind cannot run"; exit 77; }
command -v valgrind >/dev/null || { echo "standalone-leak-check: skipped: valgrind is not installed"; exit 77; }
command -v Xvfb >/dev/null || { echo "standalone-leak-check: skipped: Xvfb is not installed"; exit 77; }
[ -x "$app" ] && [ -x "$makelib" ] || { echo "standalone-leak-check: build GorvanthApp and gorvanth-makelib first" >&2; exit 1; }

work="$(mktemp -d /tmp/standalone-leak-check.XXXXXX)"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "standalone-leak-check: FAILED: $*" >&2; tail -n 60 "$work/valgrind.log" >&2 || true; exit 1; }

. "$root/tools/private-xvfb.sh"
start_private_xvfb "$work" || fail "Xvfb did not start"
pids+=("$XVFB_PID")

# A library: the build's demo library (shared with the tests), or a new small one.
library=""
if [ -e "$build/demo-library/complete" ]; then library="$build/demo-library"; fi
if [ -z "$library" ]; then
    library="$work/library"
    "$makelib" --out "$library" --size small >/dev/null 2>&1 || fail "no sample library could be made"
fi
export GORVANTH_USER_DATA_DIR="$work/user"
mkdir -p "$GORVANTH_USER_DATA_DIR"
"$makelib" --use-if-unset "$library" >/dev/null
echo 0 >"$GORVANTH_USER_DATA_DIR/GPUConfig.txt"   # software rendering: no GL driver's own allocations

valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=3 --num-callers=30 \
    "$app" >"$work/app.log" 2>"$work/valgrind.log" &
vg=$!
pids+=("$vg")

# Up: the message loop runs and the library has loaded (the loader's last line), or 5 minutes.
up=0
for _ in $(seq 600); do
    kill -0 "$vg" 2>/dev/null || fail "GorvanthApp ended before it was asked to quit"
    if grep -q "Application dispatch loop started good" "$work/valgrind.log"; then up=1; break; fi
    sleep 0.5
done
[ "$up" -eq 1 ] || fail "the application did not come up within 5 minutes under valgrind"
sleep 5

kill -TERM "$vg"
status=0
wait "$vg" || status=$?
[ "$status" -ne 3 ] || fail "valgrind reports lost memory or memory errors"
[ "$status" -eq 0 ] || fail "GorvanthApp exited with status $status"
for line in "Application shutdown by user, it's normally" "Application shutdown good" "shutdown GUI end"; do
    grep -qF "$line" "$work/valgrind.log" || fail "GorvanthApp did not print \"$line\""
done
grep -E "definitely lost|indirectly lost|possibly lost|ERROR SUMMARY" "$work/valgrind.log" | sed 's/^==[0-9]*== */  /'
echo "standalone-leak-check: passed"
