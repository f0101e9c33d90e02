#!/usr/bin/env bash
# The batch form of ox-convert over many drawings, as an archive is converted:
#
#   jobs:     200 drawings (the sample) to PNG with -j 1 and with -j 2, three
#             runs each, alternating; medians; the speed-up of -j 2.
#   per file: 10 000 small drawings (a few lines each) to PNG with -j 1 and a
#             report; the cost per drawing beyond the conversion itself is the
#             batch's wall time less the sum of the report's "seconds" (each
#             drawing's own conversion), divided by the count.
#
#   bench/convert/batch.sh [BUILD_DIR] [FILES]   prints Google Benchmark style JSON
#
# FILES (default 10000) sets the size of the per-file batch.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
files=${2:-10000}
work=$(mktemp -d /tmp/ox-bench-batch.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/bin/jwcfix" sample "$work/sample.jwc"
"$build/bin/jwcfix" lines 3 "$work/small.jwc"
python3 - "$build/bin/ox-convert" "$work" "$files" <<'PY'
import json, os, shutil, statistics, subprocess, sys, time

oxc, work, files = sys.argv[1], sys.argv[2], int(sys.argv[3])

def tree(name, source, count):
    d = os.path.join(work, name)
    os.makedirs(d)
    for i in range(count):
        os.link(os.path.join(work, source), os.path.join(d, "d%05d.jwc" % i))
    return d

big = tree("big", "sample.jwc", 200)
small = tree("small", "small.jwc", files)

def batch(src, jobs, report=None):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    args = [oxc, "-q", "-j", str(jobs), "--to", "png", "--outdir", out, "-r", src]
    if report:
        args[1:1] = ["--report", report]
    t0 = time.perf_counter()
    p = subprocess.run(args, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("ox-convert -j %d failed: %s" % (jobs, p.stderr.decode(errors="replace")[:500]))
    return seconds

batch(big, 1)
times = {1: [], 2: []}
for _ in range(3):
    for j in (1, 2):
        times[j].append(batch(big, j))
med = {j: statistics.median(v) for j, v in times.items()}
speedup = med[1] / med[2]

report = os.path.join(work, "report.jsonl")
if os.path.exists(report):
    os.remove(report)
wall = batch(small, 1, report)
own = sum(json.loads(l)["seconds"] for l in open(report))
overhead_ms = (wall - own) / files * 1e3

print(json.dumps({"context": {"cores": os.cpu_count()}, "benchmarks": [
    {"name": "PeerBatchJobs1", "run_name": "PeerBatchJobs1", "run_type": "iteration",
     "iterations": 3, "real_time": med[1] * 1e3, "cpu_time": med[1] * 1e3, "time_unit": "ms",
     "drawings": 200},
    {"name": "BatchJobs2", "run_name": "BatchJobs2", "run_type": "iteration", "iterations": 3,
     "real_time": med[2] * 1e3, "cpu_time": med[2] * 1e3, "time_unit": "ms", "drawings": 200,
     "speedup": speedup},
    {"name": "BatchPerFileOverhead", "run_name": "BatchPerFileOverhead", "run_type": "iteration",
     "iterations": 1, "real_time": overhead_ms, "cpu_time": overhead_ms, "time_unit": "ms",
     "drawings": files, "wall_s": wall, "conversions_s": own},
]}, indent=1))
print("200 drawings: -j 1 %.2f s, -j 2 %.2f s (%.2fx); %d small drawings: %.2f s, %.3f ms a drawing "
      "beyond its conversion" % (med[1], med[2], speedup, files, wall, overhead_ms), file=sys.stderr)
PY
