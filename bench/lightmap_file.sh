#!/usr/bin/env bash
# Startup of vxengine with the lightmap file (ENB_LMCF 1) against baking at
# every start (ENB_LMCF 0), on the bundled level and on stress levels made by
# `vxtool stress --no-bake --triangles N DIR`. Per level, in one run folder
# and one after the other: "bake" (ENB_LMCF 0: the usual start), "cold"
# (ENB_LMCF 1 without a file: the bake plus writing lightmaps.vxl) and "warm"
# (ENB_LMCF 1 with the file the cold start wrote: read instead of baked).
# The level's own settings otherwise (the bundled VXcfg.txt's, with the lit
# bake off for stress levels).
#
# Startup is the time from the program's start to the window being shown,
# read from the line vxengine prints at exit with VX_FRAME_STATS=1; the
# median of VX_STARTUP_RUNS rounds (1 by default), each round all three.
#
# Usage: [VX_LIT=1] bench/lightmap_file.sh [BUILD_DIR] [TRIANGLES... city:N...]
#   TRIANGLES: stress level sizes (default 34000 1000000).
#   city:N: the city model of N triangles (bench/make_model.py) imported with
#   `vxtool import --no-bake`, with the lighting the import chooses for it.
#   VX_LIT=1: the stress levels lit as the bundled level is (ENB_SHDW 1,
#   SET_SMPL 2, SET_LRAD 8, ENB_AOCC 1), a bake as long as an imported
#   model's.
#   Needs xdotool, and Xvfb when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift $(( $# < 1 ? $# : 1 ))
runs=${VX_STARTUP_RUNS:-1}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(34000 1000000)
. "$root/bench/engine.sh"
vx_bench_display
tmp=$(mktemp -d)
trap vx_bench_cleanup EXIT

levels=("bundled:$root/data")
for n in "${sizes[@]}"; do
    if [ "${n#city:}" != "$n" ]; then
        m=${n#city:}
        python3 "$root/bench/make_model.py" "$m" "$tmp/model$m" >/dev/null
        if "$build/vxtool" import --no-bake --data "$root/data" "$tmp/model$m/city.gltf" "$tmp/city$m" \
            >"$tmp/import.log" 2>&1; then
            levels+=("imported city $m:$tmp/city$m")
        else
            echo "note: the city of $m triangles did not import: $(tail -n 1 "$tmp/import.log")" >&2
        fi
        continue
    fi
    if "$build/vxtool" stress --no-bake --triangles "$n" --data "$root/data" "$tmp/stress$n" >"$tmp/stress.log" 2>&1; then
        if [ "${VX_LIT:-0}" = 1 ]; then
            sed -i '/^\/ENB_SHDW/d; /^\/SET_SMPL/d; /^\/SET_LRAD/d; /^\/ENB_AOCC/d' "$tmp/stress$n/VXcfg.txt"
            printf '/ENB_SHDW 1\n/SET_SMPL 2\n/SET_LRAD 8\n/ENB_AOCC 1\n' >> "$tmp/stress$n/VXcfg.txt"
            levels+=("stress $n lit:$tmp/stress$n")
        else
            levels+=("stress $n:$tmp/stress$n")
        fi
    else
        echo "note: no stress level of $n triangles: $(head -n 1 "$tmp/stress.log")" >&2
    fi
done

# One start in RUN with ENB_LMCF set to $2; prints its startup ms ("-" when
# it showed no window or no figure).
start_once() {
    local run=$1 lmcf=$2 err="$tmp/stderr.txt"
    sed -i '/^\/ENB_LMCF/d' "$run/VXcfg.txt"
    echo "/ENB_LMCF $lmcf" >> "$run/VXcfg.txt"
    if ! vx_bench_start "$run" "$err"; then echo "-"; return 0; fi
    sleep 0.5
    kill -TERM "$engine_pid" 2>/dev/null || true
    for _ in $(seq 1 600); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$engine_pid" 2>/dev/null || true
    wait "$engine_pid" 2>/dev/null || true
    engine_pid=""
    local ms
    ms=$(sed -n 's/.*startup \([0-9]*\) ms, first frame.*/\1/p' "$err" | tail -n 1)
    echo "${ms:--}"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, display $DISPLAY, median of $runs"
printf '%-16s %12s %12s %12s %10s %14s\n' "level" "bake ms" "cold ms" "warm ms" "ratio" "file MB"
for entry in "${levels[@]}"; do
    name=${entry%%:*}
    dir=${entry#*:}
    run="$tmp/run"
    rm -rf "$run"
    cp -r "$dir" "$run"
    b="" c="" w=""
    for _ in $(seq 1 "$runs"); do
        rm -f "$run/lightmaps.vxl"
        b="$b $(start_once "$run" 0)"
        c="$c $(start_once "$run" 1)"
        w="$w $(start_once "$run" 1)"
    done
    mb=$(awk -v s="$(stat -c %s "$run/lightmaps.vxl" 2>/dev/null || echo 0)" 'BEGIN { printf "%.1f", s / 1048576 }')
    mb0=$(echo $b | vx_bench_median); mc=$(echo $c | vx_bench_median); mw=$(echo $w | vx_bench_median)
    ratio=$(awk -v a="$mb0" -v b="$mw" 'BEGIN { if (a != "-" && b + 0 > 0) printf "%.1fx", a / b; else print "-" }')
    printf '%-16s %12s %12s %12s %10s %14s\n' "$name" "$mb0" "$mc" "$mw" "$ratio" "$mb"
    echo "  runs (startup ms): bake$b; cold$c; warm$w" >&2
    rm -rf "$run"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
