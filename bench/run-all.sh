#!/usr/bin/env bash
# Builds every benchmark (Release, in build-bench/) and runs each program once,
# and the whole-process comparisons (bench/*/route.sh, bench/setup.sh installs
# their peers), then prints one table: time per item of ours, of the peer doing the same
# work, and their ratio (below 1: we are faster), plus each benchmark's own
# ratio counters (to a target, a plain read, Cairo).
#
#   bench/run-all.sh              build, run everything, print the table
#   bench/run-all.sh gdi redraw   only the programs whose name contains a word
#   OX_BENCH_REPS=3 bench/run-all.sh   median of three repetitions
#
# JSON results stay in build-bench/results/ for a later look.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${OX_BENCH_DIR:-build-bench}
jobs=${OX_JOBS:-$(nproc)}
reps=${OX_BENCH_REPS:-1}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DOX_BUILD_BENCH=ON -DOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$jobs"
mkdir -p "$dir/results"
for bin in "$dir"/bin/bench_*; do
  name=$(basename "$bin")
  if [ $# -gt 0 ]; then
    keep=0
    for w in "$@"; do [[ $name == *"$w"* ]] && keep=1; done
    [ $keep = 1 ] || continue
  fi
  echo "running $name" >&2
  "$bin" --benchmark_format=json --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only="$([ "$reps" -gt 1 ] && echo true || echo false)" \
    >"$dir/results/$name.json" 2>"$dir/results/$name.log" || echo "$name failed, see $dir/results/$name.log" >&2
done
# Whole-process comparisons with another program: bench/<name>/route.sh
# prints its results in the same JSON form.
for script in bench/*/route.sh; do
  name=bench_$(basename "$(dirname "$script")")
  if [ $# -gt 0 ]; then
    keep=0
    for w in "$@"; do [[ $name == *"$w"* ]] && keep=1; done
    [ $keep = 1 ] || continue
  fi
  echo "running $name" >&2
  OX_BENCH_REPS=$reps "$script" "$dir" >"$dir/results/$name.json" 2>"$dir/results/$name.log" ||
    echo "$name failed, see $dir/results/$name.log" >&2
done
python3 - "$dir/results" <<'PY'
import json, os, sys

# Peers by program: our benchmark -> the peer that does the same work.
PEERS = {
    "bench_gdi": lambda n: "BM_Cairo_" + n[3:] if n.startswith("BM_") else None,
    "bench_image": {"BM_BmpEncode": "BM_PeerCopyPixels", "BM_BmpDecode": "BM_PeerCopyPixels",
                    "BM_JpegDecode": "BM_PeerLibjpegDecode"},
    "bench_metafile": {"SaveEmf": "CopyBytes", "SaveWmf": "CopyBytes", "Play": "DirectLines"},
    "bench_font": {"BM_TenSingleCharacters/0": "BM_PeerCairoTenCharacters",
                   "BM_ThreeFontsAndTenCharacters/0": "BM_PeerCairoTenCharacters"},
    "bench_jwc_read": {"KdOpen": "PlainRead"},
    "bench_jww_read": {"KdOpen": "PlainRead"},
    "bench_app_view": {"WidgetRedraw": "PeerKernelRedraw"},
    "bench_desktop": {"BM_SamplePng": "BM_PeerSampleEmf", "BM_SampleRgbPng": "BM_PeerSampleEmf",
                      "BM_SamplePdf": "BM_PeerSampleEmf", "BM_SampleSvg": "BM_PeerSampleEmf"},
    "bench_paint": {"BM_FloodFill": "BM_PeerCopyBitmap", "BM_FloodFillHatch": "BM_PeerCopyBitmap",
                    "BM_UndoRebuild": "BM_PeerCopyBitmap"},
    "bench_office": {"OxConvertEmf": "PeerOfficeDxfToEmf"},
    "bench_convert": {"ConvertPng": "PeerConvertEmf"},
    "bench_kernel_redraw": {"redraw/solid_lines": "cairoLines/solid",
                            "redraw/dashed_lines": "cairoLines/dashed"},
}
PEER_WORDS = ("Peer", "Cairo", "cairo", "CopyBytes", "DirectLines", "PlainRead")

def per_item_ns(b):
    if b.get("items_per_second"):
        return 1e9 / b["items_per_second"]
    if "ns_per_entity" in b:
        return b["ns_per_entity"]
    return None

def iter_ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale

rows = []
folder = sys.argv[1]
for f in sorted(os.listdir(folder)):
    if not f.endswith(".json"):
        continue
    prog = f[:-5]
    try:
        data = json.load(open(os.path.join(folder, f)))
    except Exception as e:
        rows.append((prog, "(no result: %s)" % e, "", "", "", "", ""))
        continue
    res = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            res[b["run_name"]] = None
            continue
        res[b.get("run_name", b["name"])] = b
    peers = PEERS.get(prog, {})
    for name, b in res.items():
        if any(w in name for w in PEER_WORDS) and not name.startswith("redraw"):
            continue
        if b is None:
            rows.append((prog, name, "error", "", "", "", ""))
            continue
        peer = peers(name) if callable(peers) else peers.get(name)
        pb = res.get(peer) if peer else None
        ours = per_item_ns(b)
        theirs = per_item_ns(pb) if pb else None
        ratio = ""
        if pb:
            a = ours if ours and theirs else iter_ms(b)
            c = theirs if ours and theirs else iter_ms(pb)
            ratio = "%.2f" % (a / c) if c else ""
        extra = ", ".join("%s %.3g" % (k, v) for k, v in sorted(b.items())
                          if (k.startswith("ratio") or k == "bytes_per_line") and isinstance(v, (int, float)))
        rows.append((prog, name, "%.2f" % iter_ms(b),
                     "%.1f" % ours if ours else "",
                     "%.1f" % theirs if theirs else "", ratio, extra))

head = ("program", "benchmark", "ms/iter", "ns/item", "peer ns/item", "ratio", "own ratios")
widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
for r in [head] + rows:
    print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
PY
