#!/usr/bin/env bash
# Installs what the benchmarks need beyond scripts/setup-debian.sh (as root):
# Google Benchmark, Cairo for the raster peers, and the office suite's
# drawing program, which bench/office/office_route.sh times as the route a
# user without ox takes (our DXF converted to EMF by LibreOffice headless).
set -euo pipefail
packages=(libbenchmark-dev libcairo2-dev libreoffice-core libreoffice-draw time)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
