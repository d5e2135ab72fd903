#!/bin/sh
# Runs the real-window suites of a test executable on a virtual display.
# Usage: run-windowed.sh <xvfb-run> <test executable>
# An executable without such suites runs its empty selection, which passes, and
# starts no display. The screen is a common size in true colour, so a client that takes
# the display's own mode gets one it can draw in.
set -eu
xvfb=$1
exe=$2
filter='--gtest_filter=*Windowed*.*'
if "$exe" --gtest_list_tests "$filter" | grep -q '^  '; then
  exec "$xvfb" -a -s "-screen 0 1024x768x24" "$exe" "$filter"
fi
exec "$exe" "$filter"
