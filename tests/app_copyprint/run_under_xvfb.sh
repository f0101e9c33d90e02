#!/bin/sh
# Runs a test program on a virtual X screen with Qt's X11 platform.
# Without xvfb-run the test is skipped (exit 77), except under CI.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing" >&2
  [ -n "$CI" ] && exit 1
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$@"
