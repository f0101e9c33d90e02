#!/usr/bin/env bash
# Whole conversions of the bundled sample at 1:100, as a user runs them:
# `ox-convert sample.jwc OUT --scale 100` to PNG against the same to EMF, each
# a whole process (start-up, reading, fonts, drawing, compression, the synced
# file). Runs alternate between the two after one warm-up each; medians.
#
#   bench/convert/route.sh [BUILD_DIR]    prints Google Benchmark style JSON
#
# OX_BENCH_REPS runs each side 15 times that many (median).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
reps=$(( ${OX_BENCH_REPS:-1} * 15 ))
work=$(mktemp -d /tmp/ox-bench-convert.XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$build/bin/ox-convert" examples/sample.jwc "$work" "$reps" <<'PY'
import json, os, statistics, subprocess, sys, time

oxc, sample, work, reps = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def run(kind):
    out = os.path.join(work, "sample." + kind)
    t0 = time.perf_counter()
    p = subprocess.run([oxc, sample, out, "--scale", "100"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    seconds = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("ox-convert to %s failed: %s" % (kind, p.stderr.decode(errors="replace").strip()))
    return seconds

kinds = ("emf", "png")
for k in kinds:
    run(k)
times = {k: [] for k in kinds}
for _ in range(reps):
    for k in kinds:
        times[k].append(run(k))
med = {k: statistics.median(v) for k, v in times.items()}
size = {k: os.path.getsize(os.path.join(work, "sample." + k)) for k in kinds}

def entry(name, kind, extra):
    b = {"name": name, "run_name": name, "run_type": "iteration", "iterations": reps,
         "real_time": med[kind] * 1e3, "cpu_time": med[kind] * 1e3, "time_unit": "ms",
         "bytes": size[kind]}
    b.update(extra)
    return b

print(json.dumps({"context": {"repetitions": reps}, "benchmarks": [
    entry("PeerConvertEmf", "emf", {}),
    entry("ConvertPng", "png", {"ratio_to_emf": med["png"] / med["emf"]}),
]}, indent=1))
print("ox-convert of the sample at 1:100: EMF %.1f ms, PNG %.1f ms (%.2fx)"
      % (med["emf"] * 1e3, med["png"] * 1e3, med["png"] / med["emf"]), file=sys.stderr)
PY
