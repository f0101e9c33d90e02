#!/usr/bin/env bash
# Takes the README's picture of the main window: `ox` on the sample drawing
# under a virtual screen, the window alone, into docs/ox-main-window.png.
#
#   scripts/screenshot.sh [path/to/ox] [drawing] [out.png]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
ox="${1:-$here/build/bin/ox}"
drawing="${2:-$here/examples/sample.jwc}"
out="${3:-$here/docs/ox-main-window.png}"

if [ -z "${OX_SHOT_INNER:-}" ]; then
  export OX_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$ox" "$drawing" "$out"
fi

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
# A copy of the program, so that its settings file is written in the scratch folder.
cp "$ox" "$work/ox"
printf '[Window]\nLeft=0\nTop=0\nWidth=800\nHeight=560\n' >"$work/ox.ini"
export LD_LIBRARY_PATH="$(dirname "$ox")/../lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
QT_QPA_PLATFORM=xcb "$work/ox" "$drawing" >"$work/log" 2>&1 &
pid=$!
win="$(xdotool search --sync --onlyvisible --name '^ox$' | head -n 1)"
sleep 2
import -window root "$work/screen.png"
eval "$(xdotool getwindowgeometry --shell "$win")"
convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "wrote $out (${WIDTH} x ${HEIGHT})"
