#!/usr/bin/env bash
# Builds the project and reads the bundled sample drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOX_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)"
build/bin/jwcinfo examples/sample.jwc
