#!/usr/bin/env bash
# Smoke test of the real program under a virtual screen: starts
# `ox examples/sample.jwc`, reads the screen back and checks that the drawing
# view shows the drawing (the pen colours on the dark view background), then
# zooms with both mouse buttons and checks that the picture changed.
#
#   scripts/smoke-xvfb.sh [path/to/ox] [drawing]
#
# Without xvfb-run, xdotool or ImageMagick it exits 77 (skipped), except under
# CI, where a missing tool fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
ox="${1:-$here/build/bin/ox}"
drawing="${2:-$here/examples/sample.jwc}"

for tool in xvfb-run xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "smoke: $tool is missing" >&2
    if [ -n "${CI:-}" ]; then exit 1; fi
    exit 77
  fi
done

if [ -z "${OX_SMOKE_INNER:-}" ]; then
  export OX_SMOKE_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$ox" "$drawing"
fi

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
# The program keeps its settings beside itself; work on a copy of it there.
cp "$ox" "$work/ox"
export LD_LIBRARY_PATH="$(dirname "$ox")/../lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
QT_QPA_PLATFORM=xcb "$work/ox" "$drawing" >"$work/log" 2>&1 &
pid=$!

win="$(xdotool search --sync --onlyvisible --name '^ox$' | head -n 1)"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$win")"  # X, Y, WIDTH, HEIGHT

# The lower middle of the window is the drawing view.
region() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$((WIDTH / 2))x$((HEIGHT / 3))+$((X + WIDTH / 4))+$((Y + HEIGHT / 2))" +repage "$1"
}
lit() {  # fraction of pixels that are not the black background
  convert "$1" -fill white +opaque black -colorspace Gray -format '%[fx:mean]' info:
}
region "$work/before.png"
before="$(lit "$work/before.png")"
echo "smoke: window $WIDTH x $HEIGHT at $X,$Y; drawn pixels $before"
if ! awk -v f="$before" 'BEGIN { exit !(f > 0.002 && f < 0.6) }'; then
  echo "smoke: the drawing view does not show the drawing" >&2
  cat "$work/log" >&2
  exit 1
fi

# Zoom to a window with both buttons: press left, press right, drag to the
# lower right, release both.
cx=$((X + WIDTH / 3)); cy=$((Y + HEIGHT / 2))
xdotool mousemove "$cx" "$cy" mousedown 1 mousedown 3
xdotool mousemove $((cx + 120)) $((cy + 80))
xdotool mouseup 1 mouseup 3
sleep 1
region "$work/after.png"
diff="$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)"
echo "smoke: pixels changed by the zoom: $diff"
if [ "${diff%%.*}" -lt 1000 ] 2>/dev/null; then
  echo "smoke: the zoom did not change the view" >&2
  exit 1
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "smoke: ox has ended" >&2
  exit 1
fi
echo "smoke: ok"
