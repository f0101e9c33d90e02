#!/usr/bin/env bash
# Renders the program icon (resources/icons/ox.svg) into the hicolor sizes
# that the desktop asks for, resources/icons/hicolor/SIZExSIZE/apps/ox.png.
# Run after changing the artwork; the PNGs are kept in the repository so that
# building does not need a renderer.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
src="$here/resources/icons/ox.svg"
command -v rsvg-convert >/dev/null || { echo "make-icons: rsvg-convert (librsvg2-bin) is needed" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256 512; do
  dir="$here/resources/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  rsvg-convert --width "$size" --height "$size" "$src" --output "$dir/ox.png"
done
echo "make-icons: icons written under resources/icons/hicolor"
