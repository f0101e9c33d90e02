#!/usr/bin/env bash
# Takes the README's pictures under a virtual screen, the window alone:
# - the main window on the sample drawing (docs/ox-main-window.png);
# - the paint view after a user's work (docs/ox-paint-view.png): the plan
#   zoomed with both buttons, the dimension layer hidden, the rooms selected,
#   converted at 1:50, the bed filled with a diagonal hatch and the bathroom
#   with a blue cross hatch.
#
#   scripts/screenshot.sh [path/to/ox] [drawing] [main.png] [paint.png]
#
# The positions of the paint steps fit examples/sample.jwc in a 900 x 640 window.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
ox="${1:-$here/build/bin/ox}"
drawing="${2:-$here/examples/sample.jwc}"
out="${3:-$here/docs/ox-main-window.png}"
paint_out="${4:-$here/docs/ox-paint-view.png}"

if [ -z "${OX_SHOT_INNER:-}" ]; then
  export OX_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$ox" "$drawing" "$out" "$paint_out"
fi

# shellcheck source=xvfb-flow.sh
. "$here/scripts/xvfb-flow.sh"
work="$(mktemp -d)"
trap 'flow_stop; rm -rf "$work"' EXIT

window_shot() {
  flow_shot
  flow_crop "$1" "$WIDTH" "$HEIGHT" "$X" "$Y"
  echo "wrote $1 (${WIDTH} x ${HEIGHT})"
}

flow_start "$ox" "$work" "$drawing"
window_shot "$out"

# The plan, larger: a two-button drag around it.
flow_zoom $((X + 70)) $((VIEW_TOP + 69)) $((X + 430)) $((VIEW_TOP + 369))
# The dimension lines (layer 1) hidden: shown and editable -> shown -> hidden.
read -r lx ly < <(flow_layer_cell 1)
for _ in 1 2; do
  xdotool mousemove "$lx" "$ly" click 1
  sleep 0.4
done
# The western rooms selected, texts too, with two right clicks.
flow_keys alt+e
xdotool key s
sleep 0.5
xdotool mousemove $((X + 140)) $((VIEW_TOP + 139)) click 3
sleep 0.3
xdotool mousemove $((X + 250)) $((VIEW_TOP + 270))
sleep 0.2
xdotool mousemove $((X + 370)) $((VIEW_TOP + 424)) click 3
sleep 1
flow_to_paint 50
# The fill tool; the bed with the diagonal hatch, the bathroom with the cross.
flow_paint_click "$PAINT_FILL"
flow_paint_click "$PAINT_HATCH_DIAGONAL"
xdotool mousemove $((X + 215)) $((VIEW_TOP + 199)) click 1
sleep 0.5
flow_paint_click "$PAINT_BLUE"
flow_paint_click "$PAINT_HATCH_CROSS"
xdotool mousemove $((X + 500)) $((VIEW_TOP + 109)) click 1
sleep 0.5
xdotool mousemove $((X + WIDTH - 5)) $((Y + HEIGHT - 5))  # the pointer out of the picture
sleep 0.5
window_shot "$paint_out"
