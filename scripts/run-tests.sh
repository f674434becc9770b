#!/usr/bin/env bash
# Runs every test of a build folder; starts a virtual display when none is set.
set -euo pipefail
build_dir=${1:-build}
jobs=${2:-$(nproc)}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
fi
exec ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
