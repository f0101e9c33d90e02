#!/usr/bin/env bash
# Takes the README's pictures of JWW drawings: the main window on a real
# drawing under a virtual screen, and another drawing converted to PNG at its
# own scale.
#
#   scripts/screenshot-jww.sh [path/to/bin] [window drawing] [converted drawing]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/bin}"
window_drawing="${2:-$here/tests/data/jww/サンプル.jww}"
converted="${3:-$here/tests/data/jww/Test1.jww}"

if [ -z "${OX_SHOT_INNER:-}" ]; then
  export OX_SHOT_INNER=1
  "$bin/ox-convert" "$converted" "$here/docs/jww-test1.png" --scale 200
  echo "wrote $here/docs/jww-test1.png"
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$bin" "$window_drawing" "$converted"
fi

# shellcheck source=xvfb-flow.sh
. "$here/scripts/xvfb-flow.sh"
work="$(mktemp -d)"
trap 'flow_stop; rm -rf "$work"' EXIT
flow_start "$bin/ox" "$work" "$window_drawing"
flow_shot
flow_crop "$here/docs/ox-jww-window.png" "$WIDTH" "$HEIGHT" "$X" "$Y"
echo "wrote $here/docs/ox-jww-window.png (${WIDTH} x ${HEIGHT})"
