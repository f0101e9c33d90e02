#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each of them.
#
#   scripts/fuzz.sh                  every target for 10 minutes (by hand)
#   scripts/fuzz.sh -t 60 jwc emf    the named targets, 60 s each
#   scripts/fuzz.sh -r 2000 -t 60    2000 runs per target, at most 60 s each (CI)
#   scripts/fuzz.sh -x jwc_draw ...  every target but the named one
#   scripts/fuzz.sh -s 1 ...         a fixed seed: the same inputs on every run
#
# Each target starts from its seeds (build-fuzz/fuzz/seeds/<name>) and keeps
# what it learns in build-fuzz/fuzz/corpus/<name>. A crash leaves its input in
# build-fuzz/fuzz/crashes/<name>/ and makes the script fail: turn it into a
# regression test in tests/robustness/ before fixing the reader.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=600
runs=
skip=" "
seed=
while getopts "t:r:x:s:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    x) skip+="$OPTARG " ;;
    s) seed=$OPTARG ;;
    *) sed -n 2,14p "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
dir=${OX_FUZZ_DIR:-build-fuzz}
jobs=${OX_JOBS:-$(nproc)}

cmake -S . -B "$dir" -DOX_BUILD_FUZZ=ON -DOX_BUILD_TESTS=OFF -DOX_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$jobs" --target fuzz_all

targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets <"$dir/fuzz/targets.txt"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# The fonts' aliases of this build, named outright rather than looked for
# beside the program (as scripts/xvfb-flow.sh does).
export OX_FONTCONFIG_FILE="$(cd "$dir" && pwd)/share/ox/fonts/60-ox-ms-aliases.conf"
failed=()
for t in "${targets[@]}"; do
  [[ $skip == *" $t "* ]] && continue
  corpus="$dir/fuzz/corpus/$t"
  crashes="$dir/fuzz/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  limit=(-max_total_time="$seconds")
  [ -z "$runs" ] || limit+=(-runs="$runs")
  [ -z "$seed" ] || limit+=(-seed="$seed")
  start=$(date +%s)
  if "$dir/fuzz/fuzz_$t" "$corpus" "$dir/fuzz/seeds/${t%_draw}" "${limit[@]}" \
      -max_len=65536 -rss_limit_mb=2048 -timeout="${OX_FUZZ_TIMEOUT:-60}" -artifact_prefix="$crashes/" \
      -print_final_stats=1 >"$dir/fuzz/$t.log" 2>&1; then
    echo "fuzz $t: ok ($(($(date +%s) - start)) s, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz/$t.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz $t: FAILED, see $dir/fuzz/$t.log and $crashes/"
    tail -n 40 "$dir/fuzz/$t.log"
    failed+=("$t")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz failures: ${failed[*]}"; exit 1; }
