#!/usr/bin/env bash
# CPU use of vxengine while the frame cap holds frames back, against the same
# program polling in a busy loop (VX_BUSY_WAIT=1). The frame interval is
# raised with the bundled "-" key (one more millisecond per press) so that
# drawing takes only a small share of each interval.
# Usage: bench/idle.sh [BUILD_DIR] [PRESSES]   (needs an X display, xdotool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
presses=${2:-187}   # 13 + 187 = 200 ms between frames
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$@"
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$root/data" "$tmp/level"
hz=$(getconf CLK_TCK)

measure() {  # $1: extra environment (or empty)
    (cd "$tmp/level" && env $1 "$build/vxengine" 2>/dev/null) &
    local pid=$!
    sleep 3
    pid=$(pgrep -n -f "$build/vxengine")
    xdotool mousemove 640 360
    local keys=""
    for _ in $(seq 1 "$presses"); do keys="$keys minus"; done
    xdotool key --delay 1 $keys
    sleep 2
    local a b
    a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep 10
    b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    kill "$pid"
    wait 2>/dev/null || true
    echo "$(( (b - a) * 100 / (10 * hz) ))"
}

sleeping=$(measure "VX_NONE=1")
spinning=$(measure "VX_BUSY_WAIT=1")
echo "frame interval $((13 + presses)) ms, bundled level, $(nproc) cores"
echo "CPU while capped, waiting for events:  ${sleeping}% of one core"
echo "CPU while capped, busy polling loop:   ${spinning}% of one core"
