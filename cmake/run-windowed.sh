#!/bin/sh
# Runs the real-window suites of a test executable on a virtual display.
# Usage: run-windowed.sh <xvfb-run> <test executable>
# An executable without such suites runs its empty selection, which passes, and
# starts no display.
set -eu
xvfb=$1
exe=$2
filter='--gtest_filter=*Windowed*.*'
if "$exe" --gtest_list_tests "$filter" | grep -q '^  '; then
  exec "$xvfb" -a "$exe" "$filter"
fi
exec "$exe" "$filter"
