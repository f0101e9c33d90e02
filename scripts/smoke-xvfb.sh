#!/usr/bin/env bash
# Smoke test of the real program under a virtual screen, as a user works:
# starts `ox examples/sample.jwc` and checks that the drawing view shows the
# drawing; zooms with both mouse buttons; hides a layer in the layer grid;
# selects the whole view; switches to the paint view at 1:50; fills the
# picture with a hatch, undoes it (the picture comes back exactly) and fills
# again; copies (the clipboard offers a PNG); prints to a PDF file (when the
# machine has no printer); saves a JPEG; back in the drawing view, zooms with
# the wheel about the mouse, grows the window (the view fills it), finds a
# text (Ctrl+F) and measures between two points (Ctrl+M). Each step is
# checked on a screenshot or on the file written; OX_FLOW_KEEP=folder keeps
# the screenshots.
#
#   scripts/smoke-xvfb.sh [path/to/ox] [drawing]
#
# Without xvfb-run, xdotool, xclip or ImageMagick it exits 77 (skipped),
# except under CI, where a missing tool fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
ox="${1:-$here/build/bin/ox}"
drawing="${2:-$here/examples/sample.jwc}"

for tool in xvfb-run xdotool xclip import convert compare identify; do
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

# shellcheck source=xvfb-flow.sh
. "$here/scripts/xvfb-flow.sh"
work="$(mktemp -d)"
trap 'flow_stop; rm -rf "$work"' EXIT
keep() { if [ -n "${OX_FLOW_KEEP:-}" ]; then mkdir -p "$OX_FLOW_KEEP"; cp "$work/$1" "$OX_FLOW_KEEP/"; fi; }

# 1. The drawing on the command line is shown: pen colours on the black view.
flow_start "$ox" "$work" "$drawing"
flow_view "$work/1-open.png"
keep 1-open.png
lit="$(convert "$work/1-open.png" -fill white +opaque black -colorspace Gray -format '%[fx:mean]' info:)"
echo "smoke: window $WIDTH x $HEIGHT at $X,$Y, view from $VIEW_TOP; drawn pixels $lit"
awk -v f="$lit" 'BEGIN { exit !(f > 0.002 && f < 0.6) }' || flow_fail "the drawing view does not show the drawing"

# 2. Zoom with both buttons to the left part of the drawing.
flow_zoom $((X + WIDTH / 12)) $((VIEW_TOP + 60)) $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4))
flow_view "$work/2-zoom.png"
keep 2-zoom.png
changed="$(flow_diff "$work/1-open.png" "$work/2-zoom.png")"
echo "smoke: pixels changed by the zoom: $changed"
[ "${changed:-0}" -ge 1000 ] || flow_fail "the zoom did not change the view"

# 3. Layer 1 hidden: two left clicks on its cell (shown and editable, shown, hidden).
read -r lx ly < <(flow_layer_cell 1)
xdotool mousemove "$lx" "$ly" click 1
sleep 0.4
xdotool mousemove "$lx" "$ly" click 1
sleep 1
flow_view "$work/3-layer.png"
keep 3-layer.png
changed="$(flow_diff "$work/2-zoom.png" "$work/3-layer.png")"
echo "smoke: pixels changed by hiding layer 1: $changed"
[ "${changed:-0}" -ge 200 ] || flow_fail "hiding a layer did not change the view"

# 4. Area selection over the whole view: the selected entities are highlighted.
flow_select_all
flow_view "$work/4-select.png"
keep 4-select.png
changed="$(flow_diff "$work/3-layer.png" "$work/4-select.png")"
echo "smoke: pixels changed by the selection: $changed"
[ "${changed:-0}" -ge 1000 ] || flow_fail "the area selection shows nothing selected"

# 5. The paint view at 1:50: a white picture right of the tool panel.
flow_to_paint 50
flow_picture "$work/5-paint.png"
keep 5-paint.png
white="$(flow_fraction "$work/5-paint.png" white)"
echo "smoke: white part of the paint view: $white"
awk -v f="$white" 'BEGIN { exit !(f > 0.3) }' || flow_fail "the paint view shows no picture"

# 6. A cross hatch fill at a white point, undone, then a diagonal one.
read -r fx fy < <(flow_white_point)
[ -n "${fy:-}" ] || flow_fail "no white point in the picture"
flow_paint_click "$PAINT_FILL"
flow_paint_click "$PAINT_HATCH_CROSS"
xdotool mousemove "$fx" "$fy" click 1
sleep 1
flow_picture "$work/6-fill.png"
keep 6-fill.png
changed="$(flow_diff "$work/5-paint.png" "$work/6-fill.png")"
echo "smoke: pixels changed by the fill at $fx,$fy: $changed"
[ "${changed:-0}" -ge 100 ] || flow_fail "the fill changed nothing"
flow_paint_click "$PAINT_UNDO"
sleep 0.5
flow_picture "$work/6-undo.png"
changed="$(flow_diff "$work/5-paint.png" "$work/6-undo.png")"
echo "smoke: pixels left after the undo: $changed"
[ "${changed:-1}" -eq 0 ] || flow_fail "the undo did not restore the picture"
flow_paint_click "$PAINT_HATCH_DIAGONAL"
xdotool mousemove "$fx" "$fy" click 1
sleep 1
flow_picture "$work/6-hatch.png"
keep 6-hatch.png

# 7. Copy: the clipboard offers the picture as PNG.
flow_keys ctrl+c
sleep 1
targets="$(xclip -selection clipboard -t TARGETS -o 2>/dev/null || true)"
grep -qx 'image/png' <<<"$targets" || flow_fail "the clipboard offers no image/png: $targets"
xclip -selection clipboard -t image/png -o >"$work/clip.png"
clip_size="$(identify -format '%w %h' "$work/clip.png")"
echo "smoke: clipboard picture $clip_size"

# 8. Print to a PDF file (only where no printer would print paper).
if command -v lpstat >/dev/null && [[ "$(lpstat -d 2>/dev/null || true)" == *:* ]]; then
  echo "smoke: a default printer exists; printing skipped"
else
  flow_keys ctrl+p
  flow_wait_window "印刷" >/dev/null
  xdotool key Return
  flow_wait_window "PDF ファイルに印刷" >/dev/null
  flow_type_name "$work/printout.pdf"
  flow_wait_gone "印刷"
  flow_wait_file "$work/printout.pdf"
  [ "$(head -c 5 "$work/printout.pdf")" = "%PDF-" ] || flow_fail "the printout is no PDF"
  if command -v pdfinfo >/dev/null; then
    [[ "$(pdfinfo "$work/printout.pdf")" =~ Pages:\ *1$'\n' ]] || flow_fail "the printout is not one page"
  fi
  echo "smoke: printed $(stat -c %s "$work/printout.pdf") bytes of PDF"
fi

# 9. Save As JPEG: the picture of the clipboard's size.
flow_keys ctrl+s
flow_wait_window "名前を付けて保存" >/dev/null
flow_type_name "$work/room.jpg"
flow_wait_gone "名前を付けて保存"
flow_wait_file "$work/room.jpg"
saved="$(identify -format '%m %w %h' "$work/room.jpg")"
echo "smoke: saved $saved"
[ "$saved" = "JPEG $clip_size" ] || flow_fail "the saved JPEG ($saved) is not the picture ($clip_size)"

# 10. Back in the drawing view, two wheel notches up over its centre zoom in.
flow_keys F7
sleep 1
flow_view "$work/10-before.png"
cx=$((X + WIDTH / 2)) cy=$(((VIEW_TOP + Y + HEIGHT) / 2))
xdotool mousemove "$cx" "$cy" click 4 click 4
sleep 1
flow_view "$work/10-wheel.png"
keep 10-wheel.png
changed="$(flow_diff "$work/10-before.png" "$work/10-wheel.png")"
echo "smoke: pixels changed by the wheel: $changed"
[ "${changed:-0}" -ge 1000 ] || flow_fail "the wheel did not zoom"
xdotool mousemove "$cx" "$cy" click 5 click 5
sleep 1
flow_view "$work/10-back.png"
changed="$(flow_diff "$work/10-before.png" "$work/10-back.png")"
echo "smoke: pixels left after zooming back out: $changed"
[ "${changed:-0}" -le 2000 ] || flow_fail "zooming in and out again did not come back"

# 11. A larger window: the view fills it, its lower right corner painted in
# the view's colour rather than left white.
xdotool windowsize "$FLOW_WIN" 1100 760
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$FLOW_WIN")"
flow_shot
flow_crop "$work/11-corner.png" 60 60 $((X + WIDTH - 70)) $((Y + HEIGHT - 70))
white="$(flow_fraction "$work/11-corner.png" white)"
echo "smoke: window now $WIDTH x $HEIGHT; white part of the view's corner: $white"
awk -v f="$white" 'BEGIN { exit !(f < 0.5) }' || flow_fail "the grown view left its corner unpainted"
flow_view "$work/11-resize.png"
keep 11-resize.png

# 12. Find a text of the drawing: the view zooms to it and frames it.
flow_view "$work/12-before.png"
flow_keys ctrl+f
flow_wait_window "文字の検索" >/dev/null
xdotool type --delay 50 "1/100"
xdotool key Return
sleep 1.5
flow_shot
cp "$work/screen.png" "$work/12-find-screen.png"
keep 12-find-screen.png
flow_view "$work/12-find.png"
keep 12-find.png
changed="$(flow_diff "$work/12-before.png" "$work/12-find.png")"
echo "smoke: pixels changed by finding \"1/100\": $changed"
[ "${changed:-0}" -ge 1000 ] || flow_fail "finding a text did not show it"
pink="$(convert "$work/12-find.png" -fuzz 25% -fill black +opaque '#ff0080' -fill white -opaque '#ff0080' -colorspace Gray -format '%[fx:mean*w*h]' info:)"
echo "smoke: pixels of the found text's frame: $pink"
awk -v f="$pink" 'BEGIN { exit !(f > 50) }' || flow_fail "the found text is not framed"
xdotool key Escape
sleep 0.5

# 13. Measure between two points: the marks and the line are drawn, the
# status bar gives the distance.
flow_keys ctrl+m
sleep 0.5
mx0=$((X + WIDTH / 3)) my0=$(((VIEW_TOP + Y + HEIGHT) / 2))
xdotool mousemove "$mx0" "$my0" click 1
sleep 0.3
xdotool mousemove $((mx0 + 200)) $((my0 - 120)) click 1
sleep 1
flow_shot
cp "$work/screen.png" "$work/13-measure-screen.png"
keep 13-measure-screen.png
red="$(convert "$work/screen.png" -crop "${WIDTH}x$((HEIGHT - 40))+$X+$VIEW_TOP" +repage -fuzz 3% -fill black +opaque '#dc0000' -fill white -opaque '#dc0000' -colorspace Gray -format '%[fx:mean*w*h]' info:)"
echo "smoke: measuring marks: $red pixels"
awk -v f="$red" 'BEGIN { exit !(f > 50 && f < 20000) }' || flow_fail "measuring drew nothing"
xdotool key Escape

flow_alive
echo "smoke: ok (${SECONDS} s)"
