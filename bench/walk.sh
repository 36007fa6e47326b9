#!/usr/bin/env bash
# Frame times of vxengine over a scripted walk (bench/walk.txt, played with
# VX_WALK: the same views every run, the frame cap lifted by the script), the
# atlas drawn from vertex arrays whole (ENB_VBOS 1) against the same arrays
# with the frustum culled (ENB_CULL 2) and with occlusion culling too
# (ENB_CULL 1), side by side, on the bundled level and stress
# levels of 100k and 1M triangles (and the level folders given). The first
# row is the ceiling: an empty frame with the overlay (the bundled level with
# the body held far above it, looking down past the far plane).
#
# Each cell is the median of VX_WALK_RUNS runs (3 by default), the three
# drawings alternating; a run reads the VX_FRAME_STATS line: frames per second
# over the walk, median and worst frame, share of chunks drawn, startup.
#
# Usage: bench/walk.sh [BUILD_DIR] [LEVEL_DIR...]
#   Needs Xvfb when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${VX_WALK_RUNS:-3}
shift $(( $# < 1 ? $# : 1 ))
. "$root/bench/engine.sh"
vx_bench_display
tmp=$(mktemp -d)
trap vx_bench_cleanup EXIT
vx_bench_levels 100000 1000000
for dir in "$@"; do levels+=("$(basename "$dir"):$(cd "$dir" && pwd)"); done

# One walk in a copy of level $1 with ENB_CULL $2 (and more config lines
# after it); prints "FPS MEDIAN_MS WORST_MS CHUNKS% STARTUP_MS" or "- - - - -".
walk_run() {
    local level=$1 cull=$2
    shift 2
    local run="$tmp/run" err="$tmp/stderr.txt" line
    rm -rf "$run"
    cp -r "$level" "$run"
    sed -i '/^\/ENB_ATLS/d; /^\/ENB_VBOS/d; /^\/ENB_CULL/d' "$run/VXcfg.txt"
    printf '/ENB_ATLS 1\n/ENB_VBOS 1\n/ENB_CULL %d\n' "$cull" >> "$run/VXcfg.txt"
    # The walk starts looking straight down and climbs no steps, as it did
    # when the figures were measured.
    sed -i '/^\/set_vew/d; /^\/set_stp/d' "$run/VXcfg.txt"
    printf '/set_vew 0 0\n/set_stp 0\n' >> "$run/VXcfg.txt"
    for extra in "$@"; do
        sed -i "\\#^${extra%% *}#d" "$run/VXcfg.txt"
        echo "$extra" >> "$run/VXcfg.txt"
    done
    (cd "$run" && SDL_VIDEODRIVER=x11 VX_FRAME_STATS=1 VX_WALK="$root/bench/walk.txt" \
        timeout 600 "$build/vxengine" 2>"$err" >/dev/null) || true
    line=$(grep 'frames per second' "$err" | tail -n 1 || true)
    if [ -z "$line" ]; then echo "- - - - -"; return 0; fi
    field() { echo "$line" | grep -o "$1" | grep -o '[0-9.]*' | head -n 1 || true; }
    local chunks
    chunks=$(field '[0-9.]*% of chunks drawn')
    echo "$(field '[0-9.]* frames per second') $(field 'median frame [0-9]*') $(field 'worst frame [0-9]*')" \
        "${chunks:--} $(field 'startup [0-9]*')"
}

median_of() { echo "$1" | vx_bench_median; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, display $DISPLAY, median of $runs walks"
printf '%-14s | %-22s | %-30s | %-30s | %s\n' "" "whole (ENB_CULL 0)" "frustum (ENB_CULL 2)" "occlusion (ENB_CULL 1)" ""
printf '%-14s | %6s %7s %7s | %6s %7s %7s %6s | %6s %7s %7s %6s | %s\n' "level" "fps" "median" "worst" \
    "fps" "median" "worst" "drawn" "fps" "median" "worst" "drawn" "startup ms (0/2/1)"
ceiling=""
for _ in $(seq 1 "$runs"); do
    read -r f _ < <(walk_run "$root/data" 1 "/set_cen 256 96 30000" "/set_grv 0 0 0")
    ceiling="$ceiling $f"
done
printf '%-14s | %6s   (the bundled level far below, past the far plane: clear and overlay only)\n' \
    "empty frame" "$(median_of "$ceiling")"
for entry in "${levels[@]}"; do
    name=${entry%%:*}
    dir=${entry#*:}
    declare -A all=()
    for _ in $(seq 1 "$runs"); do
        for cull in 0 2 1; do
            read -r f m w c s < <(walk_run "$dir" "$cull")
            all[f$cull]="${all[f$cull]:-} $f"; all[m$cull]="${all[m$cull]:-} $m"
            all[w$cull]="${all[w$cull]:-} $w"; all[c$cull]="${all[c$cull]:-} $c"
            all[s$cull]="${all[s$cull]:-} $s"
        done
    done
    printf '%-14s | %6s %7s %7s | %6s %7s %7s %5s%% | %6s %7s %7s %5s%% | %s\n' "$name" \
        "$(median_of "${all[f0]}")" "$(median_of "${all[m0]}")" "$(median_of "${all[w0]}")" \
        "$(median_of "${all[f2]}")" "$(median_of "${all[m2]}")" "$(median_of "${all[w2]}")" "$(median_of "${all[c2]}")" \
        "$(median_of "${all[f1]}")" "$(median_of "${all[m1]}")" "$(median_of "${all[w1]}")" "$(median_of "${all[c1]}")" \
        "$(median_of "${all[s0]}") / $(median_of "${all[s2]}") / $(median_of "${all[s1]}")"
    echo "  fps runs: whole${all[f0]}; frustum${all[f2]}; occlusion${all[f1]}" >&2
    unset all
done
echo "(fps: frames over the walk's time; median and worst: ms between two frames drawn; drawn: share of chunks)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
