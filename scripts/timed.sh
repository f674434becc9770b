#!/usr/bin/env bash
# Runs one part of the CI and prints how long it took, pass or fail:
#   timed.sh NAME COMMAND [ARGUMENT...]
name=$1
shift
start=$(date +%s)
status=0
"$@" || status=$?
seconds=$(( $(date +%s) - start ))
outcome=passed
[ "$status" -eq 0 ] || outcome="FAILED (status $status)"
printf '== %s: %s in %dm%02ds\n' "$name" "$outcome" $((seconds / 60)) $((seconds % 60))
exit "$status"
