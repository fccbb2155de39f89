# Sourced by the check scripts: start_private_xvfb WORK_DIR [SCREEN] starts Xvfb (screen SCREEN,
# default 1280x1024x24) on a display number of its own, well away from :0, exports DISPLAY and
# leaves the server's process id in XVFB_PID.
# JUCE opens ":0.0" when DISPLAY is unset, so a server on :0 would be joined by the headless test
# programs that run beside a check in a parallel ctest (the same rule as the test programs' own
# private servers). Returns non-zero when no server answered.
start_private_xvfb() {
    local work="$1" screen="${2:-1280x1024x24}" attempt number pid
    for attempt in $(seq 0 39); do
        number=$(( 200 + ($$ * 7 + attempt * 131) % 3000 ))
        : >"$work/display"
        exec 3>"$work/display"
        Xvfb ":$number" -displayfd 3 -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
        pid=$!
        exec 3>&-
        for _ in $(seq 200); do
            [ -s "$work/display" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$work/display" ]; then
            XVFB_PID=$pid
            export DISPLAY=":$(head -n1 "$work/display")"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    return 1
}
