# Shared by the whole-program benchmark scripts (fps.sh, startup.sh): an X
# display, the stress levels, and one timed run of vxengine. Source it after
# setting `root` (the source tree) and `build` (the build folder).

caption="VX eNgine by Quillmar"

# Uses $DISPLAY, or starts an Xvfb 1280x720x24 of its own on a free display
# number (stopped by vx_bench_cleanup).
vx_bench_display() {
    if [ -n "${DISPLAY:-}" ]; then return 0; fi
    local display="" n
    for n in $(seq 90 130); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "error: no free X display number" >&2; exit 1; }
    # -noreset: no server reset (refusing connections) each time the last client goes.
    Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    export DISPLAY="$display"
}

vx_bench_cleanup() {
    [ -n "${engine_pid:-}" ] && kill -KILL "$engine_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${tmp:-}" ] && rm -rf "$tmp"
}

# Appends "NAME:DIR" to the array `levels` for the bundled level and for a
# stress level of each triangle count given (written under $tmp).
vx_bench_levels() {
    levels=("bundled:$root/data")
    local n dir
    for n in "$@"; do
        dir="$tmp/stress$n"
        # No lightmap file: the timed runs bake (vx_bench_run turns ENB_LMCF off).
        if "$build/vxtool" stress --no-bake --triangles "$n" --data "$root/data" "$dir" >"$tmp/stress.log" 2>&1; then
            levels+=("stress $n:$dir")
        else
            echo "note: no stress level of $n triangles (vxtool stress: $(head -n 1 "$tmp/stress.log"))" >&2
        fi
    done
}

# The key bound to ST_OGRUP in a level's VXcfg.txt, as xdotool names it.
vx_bench_uncap_key() {
    local k
    k=$(sed -n 's|^/ST_OGRUP \(.\).*|\1|p' "$1/VXcfg.txt" | tail -n 1)
    case "$k" in
        "=") echo equal ;; "-") echo minus ;; "") echo "" ;; *) echo "$k" ;;
    esac
}

# Starts vxengine in RUN_DIR with VX_FRAME_STATS=1 and the variables given,
# its stderr to ERR_FILE, the pointer at the screen centre, and waits (at most
# 600 s) for its window:
#   vx_bench_start RUN_DIR ERR_FILE [VAR=VALUE...]
# Sets engine_pid. Fails (status 1, the program stopped) when no window showed.
vx_bench_start() {
    local run=$1 err=$2
    shift 2
    xdotool mousemove 640 360 2>/dev/null || true
    # X11 only: where the display cannot be reached SDL would otherwise fall
    # back to an off-screen driver and the program would draw unseen.
    (cd "$run" && exec env SDL_VIDEODRIVER=x11 VX_FRAME_STATS=1 "$@" "$build/vxengine" 2>"$err" >/dev/null) &
    engine_pid=$!
    local waited=0
    while [ $waited -lt 6000 ]; do
        if xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1; then return 0; fi
        kill -0 "$engine_pid" 2>/dev/null || break
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -KILL "$engine_pid" 2>/dev/null || true
    wait "$engine_pid" 2>/dev/null || true
    engine_pid=""
    return 1
}

# One run of vxengine with VX_FRAME_STATS=1 in a copy of a level:
#   vx_bench_run LEVEL_DIR DRAWING(0|1|2) SECONDS UNCAP(0|1) [VAR=VALUE...]
# DRAWING: 0 one lightmap texture per triangle (ENB_ATLS 0), 1 the atlas sent
# vertex by vertex (ENB_ATLS 1, ENB_VBOS 0), 2 the atlas from vertex arrays
# (ENB_ATLS 1, ENB_VBOS 1).
# Waits for the window, lifts the frame cap when UNCAP is 1 (the level's
# ST_OGRUP key typed 14 times, 13 ms -> -1 ms, so that every paint draws),
# lets it draw for SECONDS, stops it with SIGTERM and prints
# "FPS STARTUP_MS FIRST_FRAME_MS FRAMES" from the line it writes at exit, or
# "- - - -". Fails (status 1) when no window showed.
vx_bench_run() {
    local level=$1 atlas=$2 seconds=$3 uncap=$4
    shift 4
    local run="$tmp/run" err="$tmp/stderr.txt"
    rm -rf "$run"
    cp -r "$level" "$run"
    sed -i '/^\/ENB_ATLS/d; /^\/ENB_VBOS/d; /^\/ENB_CULL/d' "$run/VXcfg.txt"
    echo "/ENB_ATLS $(( atlas > 0 ? 1 : 0 ))" >> "$run/VXcfg.txt"
    echo "/ENB_VBOS $(( atlas > 1 ? 1 : 0 ))" >> "$run/VXcfg.txt"
    echo "/ENB_CULL 0" >> "$run/VXcfg.txt"
    # Every start bakes its lightmaps, as before the lightmap file
    # (bench/lightmap_file.sh measures starts with it).
    sed -i '/^\/ENB_LMCF/d' "$run/VXcfg.txt"
    rm -f "$run/lightmaps.vxl"
    echo "/ENB_LMCF 0" >> "$run/VXcfg.txt"
    # The start view the figures were measured from: straight down.
    sed -i '/^\/set_vew/d' "$run/VXcfg.txt"
    echo "/set_vew 0 0" >> "$run/VXcfg.txt"
    vx_bench_start "$run" "$err" "$@" || return 1
    if [ "$uncap" = 1 ]; then
        local key keys=""
        key=$(vx_bench_uncap_key "$run")
        if [ -n "$key" ]; then
            for _ in $(seq 1 14); do keys="$keys $key"; done
            xdotool key --delay 20 $keys 2>/dev/null || true
        fi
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
    if [ -z "$line" ]; then echo "- - - -"; return 0; fi
    # vxengine: startup N ms, first frame shown at T ms; M frames in S s: F frames per second
    echo "$line" | sed -n 's/.*startup \([0-9]*\) ms, first frame shown at \([0-9]*\) ms; \([0-9]*\) frames in [0-9.]* s: \([0-9.]*\) frames per second.*/\4 \1 \2 \3/p'
}

# vx_bench_run, tried up to three times while no window shows.
vx_bench_measure() {
    local attempt
    for attempt in 1 2 3; do
        if vx_bench_run "$@"; then return; fi
        echo "note: $(basename "$1"): no window (attempt $attempt): $(tail -n 1 "$tmp/stderr.txt")" >&2
    done
    echo "- - - -"
}

# The median of the numbers on stdin ("-" when there are none).
vx_bench_median() {
    tr ' ' '\n' | grep -v '^-*$' | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'
}
