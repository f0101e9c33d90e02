# Driving the real program on a virtual screen as a user does, with xdotool
# and ImageMagick; sourced by smoke-xvfb.sh and screenshot.sh.
#
#   flow_start "$ox" "$work" drawing.jwc   # a copy of ox in $work, window at 0,0, 900 x 640
#   flow_select_all; flow_to_paint 50; flow_fill ...
#
# Every step waits for what it needs (a window, a file) with a time limit and
# calls flow_fail with a message when it does not come; flow_fail keeps the
# last screenshot in $OX_FLOW_KEEP when that is set.

FLOW_TIMEOUT=${FLOW_TIMEOUT:-15}  # seconds for a window or a file

flow_fail() {
  echo "flow: $*" >&2
  if [ -n "${OX_FLOW_KEEP:-}" ] && [ -f "$FLOW_WORK/screen.png" ]; then
    mkdir -p "$OX_FLOW_KEEP"
    cp "$FLOW_WORK/screen.png" "$OX_FLOW_KEEP/failed.png"
  fi
  [ -f "$FLOW_WORK/log" ] && cat "$FLOW_WORK/log" >&2
  exit 1
}

# The whole screen into $FLOW_WORK/screen.png.
flow_shot() { import -window root "$FLOW_WORK/screen.png"; }

# A part of the last screenshot: flow_crop out.png w h x y
flow_crop() { convert "$FLOW_WORK/screen.png" -crop "$2x$3+$4+$5" +repage "$1"; }

# Pixels that differ between two pictures of the same size.
flow_diff() { compare -metric AE "$1" "$2" null: 2>&1 | sed 's/[^0-9].*//' || true; }

# Fraction of pixels of a picture that are exactly the colour (e.g. white, black).
flow_fraction() { convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -colorspace Gray -format '%[fx:mean]' info:; }

# Waits until a visible window has exactly this name; prints its id.
flow_wait_window() {
  local name="$1" i id
  for ((i = 0; i < FLOW_TIMEOUT * 5; i++)); do
    id="$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1 || true)"
    if [ -n "$id" ]; then
      sleep 0.5  # laid out and drawn
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  flow_shot
  flow_fail "no window \"$name\""
}

# Waits until no visible window has this name.
flow_wait_gone() {
  local name="$1" i
  for ((i = 0; i < FLOW_TIMEOUT * 5; i++)); do
    xdotool search --onlyvisible --name "^${name}\$" >/dev/null 2>&1 || { sleep 0.5; return 0; }
    sleep 0.2
  done
  flow_shot
  flow_fail "the window \"$name\" stays open"
}

flow_wait_file() {
  local i
  for ((i = 0; i < FLOW_TIMEOUT * 5; i++)); do
    [ -s "$1" ] && { sleep 0.3; return 0; }
    sleep 0.2
  done
  flow_fail "no file $1"
}

# Keys go to the main window: without a window manager nobody gives it the
# focus after a dialog closes.
flow_keys() {
  xdotool windowfocus --sync "$FLOW_WIN" 2>/dev/null || xdotool windowfocus "$FLOW_WIN"
  sleep 0.2
  xdotool key "$@"
  sleep 0.3
}

# Types a file name into a file dialog that has the focus and confirms it.
flow_type_name() {
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  sleep 0.2
  xdotool key Return
}

# Starts a copy of the program (its settings file beside it) on a drawing or
# picture, and finds its window: FLOW_WIN, X, Y, WIDTH, HEIGHT, and VIEW_TOP,
# the first row of the view below the tool bar.
flow_start() {
  local ox="$1" work="$2" file="$3"
  FLOW_WORK="$work"
  cp "$ox" "$work/ox"
  printf '[Window]\nLeft=0\nTop=0\nWidth=900\nHeight=640\n' >"$work/ox.ini"
  : >"$work/ox.portable"  # the copy keeps its settings beside it
  # The flow finds its windows by their Japanese captions.
  export OX_LANGUAGE=ja
  export LD_LIBRARY_PATH="$(dirname "$ox")/../lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  # The copy finds no share/ox beside it: the fonts' aliases of its build.
  export OX_FONTCONFIG_FILE="$(dirname "$ox")/../share/ox/fonts/60-ox-ms-aliases.conf"
  QT_QPA_PLATFORM=xcb "$work/ox" "$file" >"$work/log" 2>&1 &
  FLOW_PID=$!
  FLOW_WIN="$(flow_wait_window "(.* — )?ox")" || exit 1  # the caption names the file
  sleep 1.5  # the drawing opens once the window is on the screen
  eval "$(xdotool getwindowgeometry --shell "$FLOW_WIN")"  # X, Y, WIDTH, HEIGHT
  flow_shot
  # The view is the first black pixel down the left edge of the window,
  # left of the menu's and the tool bar's texts and pictures.
  VIEW_TOP="$(convert "$work/screen.png" -crop "1x200+$((X + 4))+$Y" +repage txt:- |
    awk -F'[,:]' '/#000000/ { print $2; exit }' || true)"
  [ -n "$VIEW_TOP" ] || flow_fail "no drawing view under the tool bar"
  VIEW_TOP=$((Y + VIEW_TOP + 1))
}

flow_alive() { kill -0 "$FLOW_PID" 2>/dev/null || flow_fail "ox has ended"; }

flow_stop() { kill "$FLOW_PID" 2>/dev/null || true; }

# The drawing view below the tool bar (a margin kept off its frame).
flow_view() {
  flow_shot
  flow_crop "$1" $((WIDTH - 8)) $((Y + HEIGHT - VIEW_TOP - 8)) $((X + 4)) $((VIEW_TOP + 4))
}

# Zooms to a window with both mouse buttons: press left, press right, drag to
# the lower right, release both.
flow_zoom() {
  local x0=$1 y0=$2 x1=$3 y1=$4
  xdotool mousemove "$x0" "$y0" mousedown 1 mousedown 3
  xdotool mousemove $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
  sleep 0.1
  xdotool mousemove "$x1" "$y1"
  sleep 0.2
  xdotool mouseup 1 mouseup 3
  sleep 1
}

# The layer grid's cell of the write layer is the navy one; prints the centre
# of the cell `offset` cells to its right ("x y").
flow_layer_cell() {
  local offset=$1 at
  flow_shot
  at="$(convert "$FLOW_WORK/screen.png" -crop "${WIDTH}x$((VIEW_TOP - Y))+$X+$Y" +repage txt:- |
    awk -F'[,:]' '/#000080/ { print $1, $2; exit }' || true)"
  [ -n "$at" ] || flow_fail "no write layer in the layer grid"
  set -- $at
  # Cells of 19 pixels and a grid line.
  echo $((X + $1 + 9 + offset * 20)) $((Y + $2 + 9))
}

# Area selection on (Edit menu, "範囲選択"), then the whole view selected,
# texts too, with two right clicks at its corners.
flow_select_all() {
  flow_keys alt+e
  xdotool key s
  sleep 0.5
  xdotool mousemove $((X + 12)) $((VIEW_TOP + 12)) click 3
  sleep 0.3
  xdotool mousemove $((X + WIDTH - 12)) $((Y + HEIGHT - 12)) click 3
  sleep 1
}

# The view switch (F8) with the scale dialog answered 1:n.
flow_to_paint() {
  flow_keys F8
  flow_wait_window "ペイント編集" >/dev/null
  xdotool key ctrl+a
  xdotool type "$1"
  xdotool key Return
  flow_wait_gone "ペイント編集"
  sleep 1
}

# Positions in the paint view's tool panel, from the view's top left corner.
PAINT_UNDO="19 61"
PAINT_FILL="103 61"
PAINT_HATCH_DIAGONAL="90 315"
PAINT_HATCH_CROSS="118 315"
PAINT_BLUE="76 115"  # in the palette
PAINT_LEFT=147  # the picture starts right of the tool panel

flow_paint_click() {  # "dx dy" from the view's corner
  set -- $1
  xdotool mousemove $((X + $1)) $((VIEW_TOP + $2)) click 1
  sleep 0.4
}

# The visible part of the paint view's picture.
flow_picture() {
  flow_shot
  flow_crop "$1" $((WIDTH - PAINT_LEFT - 30)) $((Y + HEIGHT - VIEW_TOP - 30)) $((X + PAINT_LEFT + 4)) $((VIEW_TOP + 4))
}

# A point of the picture whose 5 x 5 neighbourhood is white, nearest the
# middle of its visible part ("x y" on the screen); searched in the middle
# 200 x 150 pixels.
flow_white_point() {
  local pic="$FLOW_WORK/white-search.png"
  local w=$((WIDTH - PAINT_LEFT - 30)) h=$((Y + HEIGHT - VIEW_TOP - 30))
  local ox=$((X + PAINT_LEFT + 4 + w / 2 - 100)) oy=$((VIEW_TOP + 4 + h / 2 - 75))
  flow_shot
  flow_crop "$pic" 200 150 "$ox" "$oy"
  convert "$pic" txt:- | awk -F'[,:() ]+' -v ox="$ox" -v oy="$oy" '
    NR > 1 && /#FFFFFF/ { white[$1 "," $2] = 1 }
    END {
      best = -1
      for (k in white) {
        split(k, p, ",")
        x = p[1]; y = p[2]
        ok = 1
        for (dx = -2; dx <= 2 && ok; dx++) for (dy = -2; dy <= 2 && ok; dy++) if (!((x + dx) "," (y + dy) in white)) ok = 0
        if (!ok) continue
        d = (x - 100) ^ 2 + (y - 75) ^ 2
        if (best < 0 || d < best) { best = d; bx = x; by = y }
      }
      if (best >= 0) print bx + ox, by + oy
    }'
}
