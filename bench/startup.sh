#!/usr/bin/env bash
# Startup time of vxengine with the straightforward implementation of the
# startup work (VX_STRAIGHTFORWARD=1: removal over every pair of triangles,
# the plain baker on one thread, GLU's mipmaps, no collision index) against
# the fast one, on the bundled level and on stress levels made by
# `vxtool stress --triangles N DIR`. Both start the same level and draw the
# same picture (tests/unit/app/implementations_test.cpp). A third column
# starts the fast implementation with the lightmap atlas on (ENB_ATLS 1),
# which uploads a few atlas pages instead of a texture per triangle.
#
# Startup is the time from the program's start to the window being shown:
# load -> removal -> bake -> upload; "first frame" adds the first frame drawn
# and swapped. Each is read from the line vxengine prints at exit with
# VX_FRAME_STATS=1. Each level is measured VX_STARTUP_RUNS times (3 by
# default), the two implementations alternating, and the median is shown.
#
# Usage: bench/startup.sh [BUILD_DIR] [TRIANGLES...]
#   TRIANGLES: stress level sizes (default 10000 100000).
#   Needs xdotool, and Xvfb when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift $(( $# < 1 ? $# : 1 ))
runs=${VX_STARTUP_RUNS:-3}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
. "$root/bench/engine.sh"
vx_bench_display
tmp=$(mktemp -d)
trap vx_bench_cleanup EXIT
vx_bench_levels "${sizes[@]}"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, display $DISPLAY, median of $runs"
printf '%-14s %22s %22s %8s %22s %8s\n' "level" "straightforward ms" "fast ms" "ratio" "fast, atlas ms" "ratio"
printf '%-14s %22s %22s %8s %22s %8s\n' "" "(shown / 1st frame)" "(shown / 1st frame)" "" "(shown / 1st frame)" ""
for entry in "${levels[@]}"; do
    name=${entry%%:*}
    dir=${entry#*:}
    s0="" f0="" s1="" f1="" s2="" f2=""
    for _ in $(seq 1 "$runs"); do
        read -r _ s f _ < <(vx_bench_measure "$dir" 0 0.5 0 VX_STRAIGHTFORWARD=1); s0="$s0 $s"; f0="$f0 $f"
        read -r _ s f _ < <(vx_bench_measure "$dir" 0 0.5 0); s1="$s1 $s"; f1="$f1 $f"
        read -r _ s f _ < <(vx_bench_measure "$dir" 1 0.5 0); s2="$s2 $s"; f2="$f2 $f"
    done
    ms0=$(echo $s0 | vx_bench_median); mf0=$(echo $f0 | vx_bench_median)
    ms1=$(echo $s1 | vx_bench_median); mf1=$(echo $f1 | vx_bench_median)
    ms2=$(echo $s2 | vx_bench_median); mf2=$(echo $f2 | vx_bench_median)
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "-" && b + 0 > 0) printf "%.2fx", a / b; else print "-" }'; }
    printf '%-14s %22s %22s %8s %22s %8s\n' "$name" "$ms0 / $mf0" "$ms1 / $mf1" "$(ratio "$mf0" "$mf1")" \
        "$ms2 / $mf2" "$(ratio "$mf0" "$mf2")"
    echo "  runs (first frame ms): straightforward$f0; fast$f1; fast with atlas$f2" >&2
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
