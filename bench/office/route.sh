#!/usr/bin/env bash
# The office-suite route beside ours, whole processes: a drawing of 1 000 000
# short lines converted to EMF by `ox-convert` (JWC -> EMF), against what a
# user without ox does with the same drawing: our DXF of it opened and saved
# as EMF by LibreOffice headless (a private profile, one warm-up run first).
# Also the peak memory of ox-convert per line beyond the kernel's own pools
# (22 bytes a line): the peak of the big drawing less that of a small one.
#
#   bench/office/route.sh [BUILD_DIR]    prints Google Benchmark style JSON
#
# bench/setup.sh installs LibreOffice. OX_OFFICE_LINES changes the drawing's
# size; OX_BENCH_REPS runs each side that many times (median).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
bin=$build/bin
lines=${OX_OFFICE_LINES:-1000000}
reps=${OX_BENCH_REPS:-1}
soffice=$(command -v soffice || command -v libreoffice || true)
[ -n "$soffice" ] || { echo "LibreOffice is not installed: run bench/setup.sh" >&2; exit 1; }
work=$(mktemp -d /tmp/ox-office-route.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin/jwcfix" lines "$lines" "$work/lines.jwc" >/dev/null
"$bin/jwcfix" lines 1000 "$work/small.jwc" >/dev/null
"$bin/ox-convert" "$work/lines.jwc" "$work/lines.dxf" >/dev/null

python3 - "$bin/ox-convert" "$soffice" "$work" "$lines" "$reps" <<'PY'
import json, os, statistics, subprocess, sys, time

oxc, soffice, work, lines, reps = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])

def run(argv):
    """Wall seconds and peak resident bytes of one whole process."""
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.perf_counter() - t0
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (argv[0], err.strip()))
    return seconds, usage.ru_maxrss * 1024

profile = "file://" + os.path.join(work, "lo-profile")
office = [soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore",
          "--convert-to", "emf", "--outdir", os.path.join(work, "lo"), os.path.join(work, "lines.dxf")]
ours = [oxc, os.path.join(work, "lines.jwc"), os.path.join(work, "lines.emf")]
small = [oxc, os.path.join(work, "small.jwc"), os.path.join(work, "small.emf")]

run(office)  # warm-up: the profile is made, the libraries are read once
if not os.path.exists(os.path.join(work, "lo", "lines.emf")):
    sys.exit("LibreOffice wrote no EMF")
run(ours)
office_s = statistics.median(run(office)[0] for _ in range(reps))
ours_runs = [run(ours) for _ in range(reps)]
ours_s = statistics.median(s for s, _ in ours_runs)
peak = statistics.median(m for _, m in ours_runs)
base = min(run(small)[1] for _ in range(3))
pools = 22
per_line = (peak - base) / (lines - 1000) - pools

def entry(name, seconds, extra):
    b = {"name": name, "run_name": name, "run_type": "iteration", "iterations": 1,
         "real_time": seconds * 1e3, "cpu_time": seconds * 1e3, "time_unit": "ms",
         "items_per_second": lines / seconds}
    b.update(extra)
    return b

print(json.dumps({"context": {"lines": lines, "repetitions": reps}, "benchmarks": [
    entry("PeerOfficeDxfToEmf", office_s, {}),
    entry("OxConvertEmf", ours_s, {
        "ratio_to_office": ours_s / office_s,
        "peak_bytes": peak, "bytes_per_line": per_line,
        "ratio_to_memory_target": per_line / 50.0}),
]}, indent=1))
print("ox-convert %.3f s, LibreOffice %.3f s (%.0fx); peak %.1f MB, %.1f bytes a line beyond the pools"
      % (ours_s, office_s, office_s / ours_s, peak / 1e6, per_line), file=sys.stderr)
PY
