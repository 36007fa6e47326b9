#!/usr/bin/env bash
# Frame rates of vxengine drawing one lightmap texture per triangle
# (ENB_ATLS 0), drawing from lightmap atlas pages vertex by vertex (ENB_ATLS
# 1, ENB_VBOS 0) and drawing the atlas pages' batches from vertex arrays
# (ENB_VBOS 1), on the bundled level and on stress levels of 10k and 100k
# triangles made by `vxtool stress --triangles N DIR`.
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
. "$root/bench/engine.sh"
vx_bench_display
tmp=$(mktemp -d)
trap vx_bench_cleanup EXIT
vx_bench_levels 10000 100000
for dir in "$@"; do levels+=("$(basename "$dir"):$(cd "$dir" && pwd)"); done

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, display $DISPLAY, ${seconds} s a run, median of $runs, frame cap lifted"
printf '%-14s %18s %12s %8s %14s %8s %24s\n' "level" "per triangle fps" "atlas fps" "ratio" "arrays fps" "ratio" "startup ms (per/atl/arr)"
for entry in "${levels[@]}"; do
    name=${entry%%:*}
    dir=${entry#*:}
    all0="" all1="" all2="" st0="" st1="" st2=""
    for _ in $(seq 1 "$runs"); do
        read -r f s _ < <(vx_bench_measure "$dir" 0 "$seconds" 1); all0="$all0 $f"; st0="$st0 $s"
        read -r f s _ < <(vx_bench_measure "$dir" 1 "$seconds" 1); all1="$all1 $f"; st1="$st1 $s"
        read -r f s _ < <(vx_bench_measure "$dir" 2 "$seconds" 1); all2="$all2 $f"; st2="$st2 $s"
    done
    f0=$(echo $all0 | vx_bench_median); f1=$(echo $all1 | vx_bench_median); f2=$(echo $all2 | vx_bench_median)
    s0=$(echo $st0 | vx_bench_median); s1=$(echo $st1 | vx_bench_median); s2=$(echo $st2 | vx_bench_median)
    ratio1=$(awk -v a="$f0" -v b="$f1" 'BEGIN { if (a + 0 > 0 && b != "-") printf "%.2fx", b / a; else print "-" }')
    ratio2=$(awk -v a="$f1" -v b="$f2" 'BEGIN { if (a + 0 > 0 && b != "-") printf "%.2fx", b / a; else print "-" }')
    printf '%-14s %18s %12s %8s %14s %8s %24s\n' "$name" "$f0" "$f1" "$ratio1" "$f2" "$ratio2" "$s0 / $s1 / $s2"
    echo "  runs: per triangle$all0; atlas$all1; arrays$all2" >&2
done
echo "(ratio: atlas against per triangle; arrays against atlas)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
