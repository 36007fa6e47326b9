#!/usr/bin/env bash
# Every benchmark in one run, one after the other (run it on a quiet
# machine): baking, upload, hidden-triangle removal, collision step (Google
# Benchmark programs), startup and frame rates of the real program, and CPU
# use while the frame cap holds frames back. Prints the machine and the
# commands, then each program's output; with an output file, the same goes
# there too (docs/benchmarks.md quotes such a file, and bench/plot.py draws
# docs/benchmarks.svg from it).
#
# Usage: bench/all.sh [BUILD_DIR] [OUTPUT_FILE]
#   The build must be a release build with the benchmarks (./run or ./test
#   make one in build/). Needs xdotool, and Xvfb when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-/dev/null}
. "$root/bench/engine.sh"
vx_bench_display
tmp=$(mktemp -d)
trap vx_bench_cleanup EXIT

{
    echo "# vxengine benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "# machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
    echo "# system: $(. /etc/os-release && echo "$PRETTY_NAME"), $(uname -r), compiler $("$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")" --version | head -n 1), build type $(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
    echo "# display $DISPLAY $(xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9x]*\).*/\1/p') (the OpenGL renderer is printed by bench_upload)"
    echo "# load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    for b in lightmaps upload removal collision rays; do
        echo
        echo "## $build/bench/bench_$b"
        "$build/bench/bench_$b" --benchmark_color=false 2>&1
    done
    echo
    echo "## bench/startup.sh $build"
    "$root/bench/startup.sh" "$build" 2>&1
    echo
    echo "## bench/fps.sh $build"
    "$root/bench/fps.sh" "$build" 2>&1
    echo
    echo "## bench/idle.sh $build"
    "$root/bench/idle.sh" "$build" 2>&1
    echo
    echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
} 2>&1 | tee "$out"
