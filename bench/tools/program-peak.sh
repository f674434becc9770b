#!/usr/bin/env bash
# program-peak.sh PROGRAM [FILE]
# Starts the whole program (with FILE to open or import, say a SoundFont) under a
# private Xvfb and a temporary HOME and settings folder, waits until it has been idle
# for four seconds after its work, and prints its peak and current resident memory
# (VmHWM and VmRSS, in KiB) and the CPU time it used. The temporary folder is removed
# afterwards; nothing else is written.
#   bench/tools/program-peak.sh build/bin/Corvane /usr/share/sounds/sf2/FluidR3_GM.sf2
set -euo pipefail

# The script runs itself again inside the private display.
if [ "${CORVANE_PEAK_ON_DISPLAY:-}" != 1 ]; then
  CORVANE_PEAK_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

program=${1:?the program}
shift

home=$(mktemp -d "${TMPDIR:-/tmp}/corvane-peak.XXXXXX")
trap 'rm -rf "$home"' EXIT

run() {
  HOME="$home" XDG_CONFIG_HOME="$home/.config" "$program" "$@" > "$home/output.log" 2>&1 &
  local pid=$! previous=0 idle=0 ticks=0
  # A tick is 1/100 s of CPU time; an idle window still repaints a little.
  for _ in $(seq 1 1200); do
    sleep 0.5
    if [ ! -d "/proc/$pid" ]; then
      echo "the program ended early:" >&2
      cat "$home/output.log" >&2
      return 1
    fi
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    if [ $((ticks - previous)) -le 5 ]; then idle=$((idle + 1)); else idle=0; fi
    previous=$ticks
    [ "$idle" -ge 8 ] && break
  done
  echo "$(grep -E '^(VmHWM|VmRSS)' "/proc/$pid/status" | tr -s ' \t' ' ' | tr '\n' ' ')cpu_seconds=$((ticks / 100))"
  kill "$pid"
  wait "$pid" 2> /dev/null || true
}

run "$@"
