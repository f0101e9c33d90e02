#!/usr/bin/env bash
# The main window in English on the sample drawing, under a virtual screen,
# the window alone (docs/ox-english.png). The program is told its language
# through OX_LANGUAGE, the locale left as it is.
#
#   scripts/screenshot-english.sh [path/to/ox] [drawing] [out.png]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
ox="${1:-$here/build/bin/ox}"
drawing="${2:-$here/examples/sample.jwc}"
out="${3:-$here/docs/ox-english.png}"

if [ -z "${OX_SHOT_INNER:-}" ]; then
  export OX_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$ox" "$drawing" "$out"
fi

export OX_LANGUAGE=en
# shellcheck source=xvfb-flow.sh
. "$here/scripts/xvfb-flow.sh"
work="$(mktemp -d)"
trap 'flow_stop; rm -rf "$work"' EXIT

flow_start "$ox" "$work" "$drawing"
# The file menu open over the drawing.
flow_keys alt+f
sleep 0.8
flow_shot
flow_crop "$out" "$WIDTH" "$HEIGHT" "$X" "$Y"
echo "wrote $out (${WIDTH} x ${HEIGHT})"
