#!/usr/bin/env bash
# Screenshots of finding a text and of measuring, for the documentation: runs
# the Xvfb smoke test of the real program, keeps its screenshots and cuts the
# program's window out of them into docs/find.png and docs/measure.png.
#
#   scripts/screenshot-desktop.sh [path/to/ox]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
ox="${1:-$here/build/bin/ox}"
keep="$(mktemp -d)"
trap 'rm -rf "$keep"' EXIT
OX_FLOW_KEEP="$keep" bash "$here/scripts/smoke-xvfb.sh" "$ox" "$here/examples/sample.jwc"
# The smoke test leaves the window at 0,0, 1100 x 760 (and its frame).
for pair in "12-find-screen:find" "13-measure-screen:measure"; do
  convert "$keep/${pair%%:*}.png" -crop 1100x790+0+0 +repage "$here/docs/${pair##*:}.png"
  echo "screenshot: docs/${pair##*:}.png"
done
