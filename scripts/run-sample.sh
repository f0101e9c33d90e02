#!/usr/bin/env bash
# The main job: installs what the programs need, builds the programs alone (no
# tests, benchmarks or fuzzers) in build/, and converts the bundled sample
# drawing to EMF and PNG at its own scale (1:100), into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh --main
. scripts/ccache-env.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOX_BUILD_TESTS=OFF -DOX_BUILD_BENCH=OFF -DOX_BUILD_FUZZ=OFF
cmake --build build -j"$(nproc)"
mkdir -p out
build/bin/ox-convert examples/sample.jwc out/sample.emf
build/bin/ox-convert examples/sample.jwc out/sample.png
ls -l out/sample.emf out/sample.png
