#!/usr/bin/env bash
# Frame rates of vxengine drawing one lightmap texture per triangle
# (ENB_ATLS 0) and drawing from lightmap atlas pages (ENB_ATLS 1), on the
# bundled level and on stress levels of 10k and 100k triangles made by
# `vxtool stress --triangles N DIR`.
#
# Each run starts the real program in a copy of the level, with
# VX_FRAME_STATS=1, under the current X display (or an Xvfb 1280x720x24 of its
# own when there is none), lets it draw for SECONDS, stops it with SIGTERM and
# reads the rate it prints at exit. The frame cap is lifted first: the level's
# ST_OGRUP key (frame interval -1 ms) is typed 14 times, 13 ms -> -1 ms, so
# every paint draws; capped at 13 ms the program never passes ~71 frames per
# second, which would hide the difference on small levels. The few capped
# frames before the keys arrive are part of the count (under a second of
# SECONDS). The view is the level's start view.
#
# The machine is shared: each level is measured VX_FPS_RUNS times (3 by
# default) with the two settings alternating, and the median is shown.
#
# Usage: bench/fps.sh [BUILD_DIR] [SECONDS] [LEVEL_DIR...]
#   LEVEL_DIR: more level folders to measure (each with its VXcfg.txt).
#   Needs xdotool, and Xvfb when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-10}
runs=${VX_FPS_RUNS:-3}
shift $(( $# < 2 ? $# : 2 ))
caption="VX eNgine by Quillmar"

if [ -z "${DISPLAY:-}" ]; then
    display=""
    for n in $(seq 90 130); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "error: no free X display number" >&2; exit 1; }
    # -noreset: no server reset (refusing connections) each time the last client goes.
    Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    export DISPLAY="$display"
fi
tmp=$(mktemp -d)
cleanup() {
    [ -n "${engine_pid:-}" ] && kill "$engine_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# The key bound to ST_OGRUP in a level's VXcfg.txt, as xdotool names it.
uncap_key() {
    local k
    k=$(sed -n 's|^/ST_OGRUP \(.\).*|\1|p' "$1/VXcfg.txt" | tail -n 1)
    case "$k" in
        "=") echo equal ;; "-") echo minus ;; "") echo "" ;; *) echo "$k" ;;
    esac
}

# One run: prints "FPS STARTUP_MS FRAMES", or "- - -" when it failed.
measure() {  # $1 level dir, $2 ENB_ATLS value
    local attempt
    for attempt in 1 2 3; do
        if measure_once "$1" "$2"; then return; fi
        echo "note: $(basename "$1") ENB_ATLS $2: no window (attempt $attempt): $(tail -n 1 "$tmp/stderr.txt")" >&2
    done
    echo "- - -"
}

measure_once() {  # $1 level dir, $2 ENB_ATLS value; fails when no window showed
    local run="$tmp/run" err="$tmp/stderr.txt"
    rm -rf "$run"
    cp -r "$1" "$run"
    sed -i '/^\/ENB_ATLS/d' "$run/VXcfg.txt"
    echo "/ENB_ATLS $2" >> "$run/VXcfg.txt"
    xdotool mousemove 640 360 2>/dev/null || true
    # X11 only: where the display cannot be reached SDL would otherwise fall
    # back to an off-screen driver and the program would draw unseen.
    (cd "$run" && SDL_VIDEODRIVER=x11 VX_FRAME_STATS=1 exec "$build/vxengine" 2>"$err" >/dev/null) &
    engine_pid=$!
    local waited=0 shown=0
    while [ $waited -lt 1800 ]; do
        if xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1; then shown=1; break; fi
        kill -0 "$engine_pid" 2>/dev/null || break
        sleep 0.1
        waited=$((waited + 1))
    done
    if [ $shown = 0 ]; then
        kill -KILL "$engine_pid" 2>/dev/null || true
        wait "$engine_pid" 2>/dev/null || true
        engine_pid=""
        return 1
    fi
    local key
    key=$(uncap_key "$run")
    if [ -n "$key" ]; then
        local keys=""
        for _ in $(seq 1 14); do keys="$keys $key"; done
        xdotool key --delay 20 $keys 2>/dev/null || true
    fi
    sleep "$seconds"
    kill -TERM "$engine_pid" 2>/dev/null || true
    # It ends after the frame in progress; one that does not is not waited for.
    for _ in $(seq 1 600); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$engine_pid" 2>/dev/null || true
    wait "$engine_pid" 2>/dev/null || true
    engine_pid=""
    local line
    line=$(grep 'frames per second' "$err" | tail -n 1 || true)
    if [ -z "$line" ]; then echo "- - -"; return 0; fi
    # vxengine: startup N ms; M frames in S s: F frames per second
    echo "$line" | sed -n 's/.*startup \([0-9]*\) ms; \([0-9]*\) frames in [0-9.]* s: \([0-9.]*\) frames per second.*/\3 \1 \2/p'
}

levels=("bundled:$root/data")
for n in 10000 100000; do
    dir="$tmp/stress$n"
    if "$build/vxtool" stress --triangles "$n" --data "$root/data" "$dir" >"$tmp/stress.log" 2>&1; then
        levels+=("stress $n:$dir")
    else
        echo "note: no stress level of $n triangles (vxtool stress: $(head -n 1 "$tmp/stress.log"))" >&2
    fi
done

for dir in "$@"; do levels+=("$(basename "$dir"):$(cd "$dir" && pwd)"); done

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, display $DISPLAY, ${seconds} s a run, median of $runs, frame cap lifted"
printf '%-14s %18s %18s %8s %22s\n' "level" "per triangle fps" "atlas fps" "ratio" "startup ms (per/atlas)"
median() { tr ' ' '\n' | grep -v '^-*$' | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }
for entry in "${levels[@]}"; do
    name=${entry%%:*}
    dir=${entry#*:}
    all0="" all1="" st0="" st1=""
    for _ in $(seq 1 "$runs"); do
        read -r f s _ < <(measure "$dir" 0); all0="$all0 $f"; st0="$st0 $s"
        read -r f s _ < <(measure "$dir" 1); all1="$all1 $f"; st1="$st1 $s"
    done
    f0=$(echo $all0 | median); f1=$(echo $all1 | median)
    s0=$(echo $st0 | median); s1=$(echo $st1 | median)
    ratio=$(awk -v a="$f0" -v b="$f1" 'BEGIN { if (a + 0 > 0 && b != "-") printf "%.2fx", b / a; else print "-" }')
    printf '%-14s %18s %18s %8s %22s\n' "$name" "$f0" "$f1" "$ratio" "$s0 / $s1"
    echo "  runs: per triangle$all0; atlas$all1" >&2
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
