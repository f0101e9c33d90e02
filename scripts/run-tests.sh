#!/usr/bin/env bash
# The test job: installs everything the tests use, builds the project with its
# tests in build/ (the programs are not built again after run-sample.sh) and
# runs every test, the Debian packages' checks included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
. scripts/ccache-env.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOX_BUILD_TESTS=ON -DOX_BUILD_BENCH=OFF -DOX_BUILD_FUZZ=OFF
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
