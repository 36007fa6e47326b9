#!/usr/bin/env bash
# Runs the fuzz targets (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer; fuzz/Harness.h says what each one drives).
#
#   fuzz/run.sh [-t SECONDS] [-n RUNS] [-j N] [-b BUILD_DIR] [TARGET...]
#
#   -t  time per target (default 60)
#   -n  executions per target: the run ends after this many (libFuzzer's
#       -runs) or after -t seconds, whichever comes first; with -n and no
#       -t there is no time limit
#   -j  how many targets run at once (default 1); each runs one process
#   -b  build folder (default build-fuzz)
#   TARGET: config mesh scene lights bmp24 font lightmap import walk (default all)
#
# Installs clang and libFuzzer (Debian: clang-14, libclang-rt-14-dev) when
# missing, builds, and fuzzes under `nice -n 19`. Each target starts from its
# committed corpus fuzz/corpus/<target>/ and the dictionary fuzz/vx.dict; at
# the end the corpus is minimised back into fuzz/corpus/<target>/ (only inputs
# that add coverage stay). Inputs that made a target fail are kept in
# BUILD_DIR/artifacts/<target>/; one that shows a fault in the program belongs,
# once fixed, in tests/fixtures/fuzz-regressions/<target>/, which the unit
# test test_fuzzregress replays. A summary per target (executions, seconds,
# failures) is printed at the end and kept in BUILD_DIR/summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=
runs=
parallel=1
build=build-fuzz
while getopts "t:n:j:b:h" opt; do
    case $opt in
        t) seconds=$OPTARG ;;
        n) runs=$OPTARG ;;
        j) parallel=$OPTARG ;;
        b) build=$OPTARG ;;
        *) sed -n '2,25p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
for v in "$seconds" "$runs"; do
    case $v in '' | *[!0-9]*) [ -z "$v" ] || { echo "error: -t and -n take a whole number, not $v" >&2; exit 2; } ;; esac
done
# Without -n the run is timed (60 s unless -t); with -n alone, untimed.
if [ -z "$seconds" ]; then
    if [ -n "$runs" ]; then seconds=0; else seconds=60; fi
fi
limits=(-max_total_time="$seconds")
[ -z "$runs" ] || limits+=(-runs="$runs")
all_targets="config mesh scene lights bmp24 font lightmap import walk"
targets=${*:-$all_targets}
for t in $targets; do
    case " $all_targets " in *" $t "*) ;; *) echo "error: unknown target $t" >&2; exit 2 ;; esac
done

. tools/scripts/setup.sh
vx_install_packages $VX_PACKAGES_BUILD clang-14 libclang-rt-14-dev

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVX_BUILD_FUZZ=ON -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF >/dev/null
build_targets=""
for t in $targets; do build_targets="$build_targets fuzz_$t"; done
nice -n 19 cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target $build_targets

build=$(cd "$build" && pwd)
mkdir -p "$build/logs"

run_one() {
    local t=$1
    local bin="$build/fuzz/fuzz_$t"
    local work="$build/corpus/$t" art="$build/artifacts/$t" log="$build/logs/$t.log"
    mkdir -p "$work" "$art" "$root/fuzz/corpus/$t"
    # One worker in fork mode: a failure is written to artifacts and the run
    # goes on. Per input at most 60 s (a loaded machine starves a niced
    # fuzzer: a shorter limit reports timeouts that are not) and 2 GiB.
    ( cd "$build" && nice -n 19 "$bin" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
        "${limits[@]}" -print_final_stats=1 -timeout=60 -rss_limit_mb=2048 -max_len=8192 \
        -close_fd_mask=3 -dict="$root/fuzz/vx.dict" -artifact_prefix="$art/" \
        "$work" "$root/fuzz/corpus/$t" ) >"$log" 2>&1 || true
    # Minimise: what the committed corpus and this run found, by coverage.
    # Not the import target's: its reader runs in a child process whose
    # coverage the fuzzer does not see, so the merge would drop the seeds
    # of every format but one; its finds stay in BUILD_DIR/corpus/import.
    local merged="$build/corpus/$t.merged"
    rm -rf "$merged" && mkdir -p "$merged"
    ( cd "$build" && nice -n 19 "$bin" -merge=1 -timeout=60 -rss_limit_mb=2048 -close_fd_mask=3 \
        "$merged" "$root/fuzz/corpus/$t" "$work" ) >"$build/logs/$t.merge.log" 2>&1 || true
    if [ "$t" != import ] && [ -n "$(ls -A "$merged")" ]; then
        rm -f "$root/fuzz/corpus/$t"/*
        cp "$merged"/* "$root/fuzz/corpus/$t"/
    fi
    local line execs elapsed failures
    line=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    execs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$line")
    elapsed=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$line")
    failures=$(find "$art" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'oom-*' -o -name 'timeout-*' -o -name 'leak-*' \) | wc -l)
    printf '%-9s executions %-10s seconds %-6s failure inputs %-4s corpus %s files\n' \
        "$t" "${execs:-?}" "${elapsed:-?}" "$failures" "$(ls "$root/fuzz/corpus/$t" | wc -l)" \
        >>"$build/summary.txt"
}

: >"$build/summary.txt"
running=0
for t in $targets; do
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait
cat "$build/summary.txt"
if grep -qE 'failure inputs [1-9]' "$build/summary.txt"; then
    echo "Some targets kept failure inputs: see $build/artifacts/" >&2
    exit 1
fi
