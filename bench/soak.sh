#!/usr/bin/env bash
# Soak run: vxengine walks a level for a long time, and every period (a
# minute) its resident memory (VmRSS), its frame times over the period
# (median and worst, from VX_FRAME_STATS_EVERY) and the OpenGL errors so far
# (VX_GL_CHECK) are written as a markdown table, per level: the bundled level
# and a stress level of 1M triangles (vxtool stress). What it looks for: no
# growth of resident memory after the first period (within 1 MB), no OpenGL
# error, steady frame times.
#
# The walk is a long generated VX_WALK script (walking, strafing, turning,
# looking up and down, jumping, now and then a respawn; no screenshots, no
# passing through walls) at the normal frame cap; the program is stopped with
# SIGTERM when the time is up.
#
# Usage: bench/soak.sh [-t SECONDS] [-i PERIOD] [-o FILE] [-l LEVELS] [BUILD_DIR]
#   -t  how long each level runs, from its window showing (default 3600)
#   -i  period of the rows, seconds (default 60)
#   -o  also write the tables to FILE (written whole at the end)
#   -l  levels: "bundled", "stress" or "bundled stress" (default both)
#   Needs Xvfb when there is no display; DISPLAY is used when set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=3600
period=60
out=""
which_levels="bundled stress"
while getopts "t:i:o:l:h" opt; do
    case $opt in
        t) seconds=$OPTARG ;;
        i) period=$OPTARG ;;
        o) out=$OPTARG ;;
        l) which_levels=$OPTARG ;;
        *) sed -n '2,21p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
for v in "$seconds" "$period"; do
    case $v in '' | *[!0-9]* | 0) echo "error: -t and -i take a whole number of seconds from 1, not '$v'" >&2; exit 2 ;; esac
done
for l in $which_levels; do
    case $l in bundled | stress) ;; *) echo "error: unknown level '$l' (bundled, stress)" >&2; exit 2 ;; esac
done
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/vxengine" ] || { echo "error: no $build/vxengine (build it first)" >&2; exit 2; }
. "$root/bench/engine.sh"
vx_bench_display
tmp=$(mktemp -d)
trap vx_bench_cleanup EXIT

# A walk of N frames, the same every run (a fixed linear congruential
# sequence): segments of 20 to 200 frames, each holding a direction (W
# mostly, S, A, D, or none) while the mouse turns a little each frame or
# looks up and down; a jump now and then; every 5000 frames a respawn (R)
# so a fall off an edge does not end the walk's variety.
make_walk() {
    awk -v frames="$1" 'BEGIN {
        seed = 12345
        print "# bench/soak.sh walk: " frames " frames"
        print "1 mouse 0 -100"
        f = 2
        keys[0] = "W"; keys[1] = "W"; keys[2] = "W"; keys[3] = "S"; keys[4] = "A"; keys[5] = "D"; keys[6] = ""
        held = ""
        next_respawn = 5000
        while (f < frames) {
            seed = (seed * 1103515245 + 12345) % 2147483648
            len = 20 + int(seed / 65536) % 181
            seed = (seed * 1103515245 + 12345) % 2147483648
            key = keys[int(seed / 65536) % 7]
            seed = (seed * 1103515245 + 12345) % 2147483648
            turn = int(seed / 65536) % 9 - 4
            seed = (seed * 1103515245 + 12345) % 2147483648
            look = int(seed / 65536) % 7 - 3
            if (held != "" && held != key) print f " up " held
            if (key != "" && key != held) print f " down " key
            held = key
            seed = (seed * 1103515245 + 12345) % 2147483648
            if (int(seed / 65536) % 3 == 0) { print f " down #32"; print (f + 2) " up #32" }
            for (i = 0; i < len && f + i < frames; ++i) {
                dy = (i % 40 < 20) ? look : -look
                if (turn != 0 || dy != 0) print (f + i) " mouse " turn " " dy
            }
            f += len
            if (f >= next_respawn) { print f " char R"; next_respawn += 5000 }
        }
        print frames " up W"
    }'
}

levels=()
for l in $which_levels; do
    case $l in
        bundled) levels+=("bundled:$root/data") ;;
        stress)
            dir="$tmp/stress1000000"
            if "$build/vxtool" stress --triangles 1000000 --data "$root/data" "$dir" >"$tmp/stress.log" 2>&1; then
                levels+=("stress 1M:$dir")
            else
                echo "note: no stress level (vxtool stress: $(head -n 1 "$tmp/stress.log"))" >&2
            fi
            ;;
    esac
done

report="$tmp/report.md"
: >"$report"
echo "soak: $seconds s a level, rows every $period s; load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, display $DISPLAY" | tee -a "$report"

# Resident memory of process $1 in kB, "total anonymous file-backed" (what the
# heaps and the driver allocate, against pages of the program's and the
# libraries' files faulted in as new code paths run), or "-".
rss_kb() {
    awk '/^VmRSS:/ { t = $2 } /^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 }
        END { if (t == "") print "-"; else print t, a, f }' "/proc/$1/status" 2>/dev/null || echo -
}

soak_level() {
    local name=$1 level=$2
    local run="$tmp/run" err="$tmp/stderr-${name// /_}.txt" rss="$tmp/rss.txt"
    rm -rf "$run"
    cp -r "$level" "$run"
    rm -rf "$run/ScrShts"  # a stray screenshot key writes nothing
    # At most 80 frames a second (the frame cap allows about 71).
    make_walk $(( (seconds + 600) * 80 )) >"$tmp/walk.txt"
    if ! vx_bench_start "$run" "$err" VX_WALK="$tmp/walk.txt" VX_GL_CHECK=1 \
        VX_FRAME_STATS_EVERY="$period"; then
        echo "$name: no window: $(tail -n 1 "$err")" | tee -a "$report"
        failed=1
        return 0
    fi
    # One sample at the end of every period, as the program ends its own.
    : >"$rss"
    local start=$SECONDS n=0 ended=0
    while [ $((SECONDS - start)) -lt "$seconds" ]; do
        n=$((n + 1))
        while [ $((SECONDS - start)) -lt $((n * period)) ] && [ $((SECONDS - start)) -lt "$seconds" ]; do
            sleep 1
            kill -0 "$engine_pid" 2>/dev/null || { ended=1; break; }
        done
        [ $ended = 1 ] && break
        rss_kb "$engine_pid" >>"$rss"
    done
    local final_rss
    final_rss=$(rss_kb "$engine_pid" | cut -d' ' -f1)
    kill -TERM "$engine_pid" 2>/dev/null || true
    for _ in $(seq 1 600); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$engine_pid" 2>/dev/null || true
    local status=0
    wait "$engine_pid" 2>/dev/null || status=$?
    engine_pid=""

    {
        echo
        echo "### $name"
        echo
        [ $ended = 0 ] || echo "**The program ended by itself before the time was up (status $status).**"
        echo "| minute | resident MB | anonymous MB | file MB | frames | fps | median ms | worst ms | OpenGL errors so far |"
        echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
        grep '^vxengine: period ending at' "$err" | paste -d'|' - <(cat "$rss") 2>/dev/null |
            awk -F'|' -v period="$period" '
            # The number in the part of the line that matches re, or "-".
            function field(line, re,    m) {
                if (!match(line, re)) return "-"
                m = substr(line, RSTART, RLENGTH)
                match(m, /[0-9.]+/)
                return substr(m, RSTART, RLENGTH)
            }
            {
                line = $1; split($2, kb, " ")
                frames = field(line, "[0-9]+ frames in")
                fps = field(line, "[0-9.]+ frames per second")
                worst = field(line, "worst frame [0-9]+")
                median = field(line, "median frame [0-9]+")
                gl = field(line, "OpenGL errors [0-9]+")
                mb = (kb[1] ~ /^[0-9]+$/) ? sprintf("%.1f", kb[1] / 1024) : "-"
                anon = (kb[2] ~ /^[0-9]+$/) ? sprintf("%.1f", kb[2] / 1024) : "-"
                file = (kb[3] ~ /^[0-9]+$/) ? sprintf("%.1f", kb[3] / 1024) : "-"
                at = (NR * period) % 60 == 0 ? NR * period / 60 : sprintf("%.2f", NR * period / 60)
                printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", at, mb, anon, file, frames, fps, median, worst, gl
            }'
        echo
        # Growth after the first period: the largest sample after it less the first.
        # The same for the anonymous and the file-backed part, to tell memory
        # the program or the driver allocates from library pages touched late.
        awk -v final="$final_rss" '$1 !~ /^[0-9]+$/ { next }
            ++n == 1 { first = $1; max = $1; a1 = $2; amax = $2; f1 = $3; fmax = $3 }
            n > 1 { if ($1 > max) max = $1; if ($2 > amax) amax = $2; if ($3 > fmax) fmax = $3 }
            END {
                if (n == 0) { print "resident memory: no sample"; exit }
                if (final ~ /^[0-9]+$/ && final > max) max = final
                printf "resident memory: %.1f MB after the first period, at most %.1f MB later: growth %.2f MB (goal: within 1 MB)\n",
                    first / 1024, max / 1024, (max - first) / 1024
                printf "of which anonymous: %.1f to at most %.1f MB (%.2f MB); file-backed: %.1f to at most %.1f MB (%.2f MB)\n",
                    a1 / 1024, amax / 1024, (amax - a1) / 1024, f1 / 1024, fmax / 1024, (fmax - f1) / 1024
            }' "$rss"
        local errors
        errors=$(grep -c '^vxengine: OpenGL error ' "$err" || true)
        echo
        echo "OpenGL errors: ${errors:-0} (goal: none)$( [ "${errors:-0}" = 0 ] || echo "; the first: $(grep -m1 '^vxengine: OpenGL error ' "$err")")"
        echo
        echo "whole run: $(grep 'frames per second' "$err" | grep -v 'period ending' | tail -n 1 | sed 's/^vxengine: //')"
    } | tee -a "$report"
}

failed=0
for entry in "${levels[@]}"; do
    soak_level "${entry%%:*}" "${entry#*:}"
done
if [ -n "$out" ]; then
    cp "$report" "$out.tmp.$$" && mv "$out.tmp.$$" "$out"
fi
exit $failed
