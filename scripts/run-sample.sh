#!/usr/bin/env bash
# Builds the project and converts the bundled sample drawing to EMF and PNG
# at its own scale (1:100), into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOX_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)"
mkdir -p out
build/bin/ox-convert examples/sample.jwc out/sample.emf
build/bin/ox-convert examples/sample.jwc out/sample.png
ls -l out/sample.emf out/sample.png
