#!/usr/bin/env bash
# Builds the whole project with the address and undefined-behaviour
# sanitizers in build-asan/ and runs every test there.
# Optimised at -O1 (sanitized code at -O0 is several times slower to test),
# without the benchmarks.
# Usage: scripts/sanitize-tests.sh [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${OX_ASAN_DIR:-build-asan}
jobs=${OX_JOBS:-$(nproc)}
start=$(date +%s)
cmake -S . -B "$dir" -DOX_SANITIZE=ON -DOX_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" "$@"
cmake --build "$dir" -j"$jobs"
built=$(date +%s)
# Any report stops the test that caused it, with a stack.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 900
end=$(date +%s)
echo "sanitizer build $((built - start)) s, tests $((end - built)) s"
