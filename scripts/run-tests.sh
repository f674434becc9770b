#!/usr/bin/env bash
# Runs every test of a build folder; starts a virtual display when none is set.
# CTEST_EXTRA_ARGUMENTS adds ctest options (the thread sanitizer suite: -L threads).
set -euo pipefail
build_dir=${1:-build}
jobs=${2:-$(nproc)}
read -r -a extra <<< "${CTEST_EXTRA_ARGUMENTS:-}"

command=(ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${extra[@]}")
if [ -z "${DISPLAY:-}" ]; then
  # -noreset: left to itself, the server resets whenever its last client leaves, and a
  # test connecting during a reset has its connection closed under it (SIGPIPE at its
  # first write). Tests come and go side by side, so that moment comes.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${command[@]}"
fi
exec "${command[@]}"
