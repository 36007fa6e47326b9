#!/usr/bin/env bash
# The import of large models: `vxtool import` on a generated city
# (bench/make_model.py: a height-field ground, box houses, crates; four
# materials with PNG textures), the same geometry as OBJ + MTL and as glTF,
# side by side in one run. Prints per model and format the seconds from the
# command's start to its end (the median of VX_IMPORT_RUNS runs, 3 by
# default), and the peak resident memory of the reading child process and of
# the importer itself (from the import's own summary).
#
# Usage: bench/import.sh [BUILD_DIR] [TRIANGLES...]   (default 250000 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift $(( $# < 1 ? $# : 1 ))
runs=${VX_IMPORT_RUNS:-3}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(250000 1000000)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%-10s %-6s %10s %8s %9s %12s %12s\n' triangles format meshes lights seconds "reader MiB" "importer MiB"
for n in "${sizes[@]}"; do
    python3 "$root/bench/make_model.py" "$n" "$tmp/model-$n" >/dev/null
    for format in obj gltf; do
        times=()
        for ((r = 0; r < runs; r++)); do
            rm -rf "$tmp/out"
            start=$(date +%s.%N)
            "$build/vxtool" import "$tmp/model-$n/city.$format" "$tmp/out" >"$tmp/summary.json" 2>/dev/null
            end=$(date +%s.%N)
            times+=("$(python3 -c "print($end - $start)")")
        done
        median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p")
        python3 - "$tmp/summary.json" "$n" "$format" "$median" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
print("%-10s %-6s %10d %8d %9.2f %12.0f %12.0f" % (sys.argv[2], sys.argv[3], s["Meshes"], s["Lights"],
      float(sys.argv[4]), s["ReaderPeakMiB"], s["PeakMiB"]))
PY
    done
done
