#!/usr/bin/env bash
# Installs what the benchmarks need (as root). The project's own set-up holds
# it all: Google Benchmark, Cairo for the raster peers, and the office suite's
# drawing program, which bench/office/route.sh times as the route a user
# without ox takes (our DXF converted to EMF by LibreOffice headless).
set -euo pipefail
exec "$(dirname "$0")/../scripts/setup-debian.sh"
