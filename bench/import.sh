#!/usr/bin/env bash
# The import of large models: `vxtool import` on a generated city
# (bench/make_model.py: a height-field ground, box houses, crates; four
# materials with PNG textures) or, for a size written terrain:N, a bare
# height-field terrain of N triangles (make_model.py --terrain), the same
# geometry as OBJ + MTL and as glTF, side by side in one run. Prints per model
# and format the seconds from the command's start to its end (the median of
# VX_IMPORT_RUNS runs, 3 by default), the peak resident memory of the reading
# child process and of the importer itself (from the import's own summary),
# and the lighting the import chose: texel size, ENB_SHDW, SET_SMPL,
# SET_LRAD, ENB_AOCC ("off": lightmaps off), "slow" past the quick bake
# budget.
#
# Usage: bench/import.sh [BUILD_DIR] [TRIANGLES | terrain:TRIANGLES...]
#        (default 250000 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift $(( $# < 1 ? $# : 1 ))
runs=${VX_IMPORT_RUNS:-3}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(250000 1000000)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%-16s %-6s %8s %8s %9s %12s %12s %8s  %s\n' triangles format meshes lights seconds "reader MiB" \
    "importer MiB" texel lighting
for size in "${sizes[@]}"; do
    n=${size#terrain:}
    if [ "$n" != "$size" ]; then
        python3 "$root/bench/make_model.py" "$n" "$tmp/model-$size" --terrain >/dev/null
        base=terrain
    else
        python3 "$root/bench/make_model.py" "$n" "$tmp/model-$size" >/dev/null
        base=city
    fi
    for format in obj gltf; do
        times=()
        for ((r = 0; r < runs; r++)); do
            rm -rf "$tmp/out"
            start=$(date +%s.%N)
            "$build/vxtool" import "$tmp/model-$size/$base.$format" "$tmp/out" --data "$root/data" \
                >"$tmp/summary.json" 2>/dev/null
            end=$(date +%s.%N)
            times+=("$(python3 -c "print($end - $start)")")
        done
        median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p")
        python3 - "$tmp/summary.json" "$size" "$format" "$median" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
lit = s["Lighting"]
if not lit["Lightmaps"]:
    lighting = "off"
else:
    lighting = "%d %d %g %d" % (lit["Shadows"], lit["Samples"], lit["LightRadius"], lit["Occlusion"])
    if lit["SlowBake"]:
        lighting += " slow"
print("%-16s %-6s %8d %8d %9.2f %12.0f %12.0f %8.4g  %s" % (sys.argv[2], sys.argv[3], s["Meshes"], s["Lights"],
      float(sys.argv[4]), s["ReaderPeakMiB"], s["PeakMiB"], s["TexelSize"], lighting))
PY
    done
done
