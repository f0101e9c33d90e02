#!/bin/sh
# Runs the raster benchmark once and prints our time per item next to
# Cairo's for the same work, as a ratio (below 1: we are faster).
# Usage: bench/gdi/ratio.sh [path/to/bench_gdi]
set -e
bin=${1:-build/bin/bench_gdi}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bin" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$out"
python3 - "$out" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
ns = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"]
    # nanoseconds per item (line, circle or text)
    ns[name] = 1e9 / b["items_per_second"]
for name in sorted(ns):
    if name.startswith("BM_Cairo_"):
        continue
    peer = "BM_Cairo_" + name[3:]
    line = f"{name:24s} {ns[name]:10.1f} ns/item"
    if peer in ns:
        line += f"   cairo {ns[peer]:10.1f} ns/item   ratio {ns[name] / ns[peer]:.3f}"
    print(line)
PY
