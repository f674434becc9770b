#!/usr/bin/env bash
# Prints, for each test that failed in the last ctest run of the given build folders,
# the assertions it reported (the lines around each gtest failure and sanitizer
# report), so that the end of a long run says why, not only what, failed.
#   failure-digest.sh BUILD_DIR...
set -uo pipefail
for dir in "$@"; do
  temporary="$dir/Testing/Temporary"
  [ -d "$temporary" ] || continue
  failed=$(cat "$temporary"/LastTestsFailed*.log 2> /dev/null | cut -d: -f2- | sort -u)
  [ -n "$failed" ] || continue
  while IFS= read -r name; do
    echo "== failed in $dir: $name"
    awk -v name="$name" '
      $0 ~ "^[0-9]+/[0-9]+ Test: " { inside = ($3 == name); next }
      inside && /(: Failure|ERROR: [A-Za-z]+Sanitizer|runtime error:|WARNING: ThreadSanitizer)/ { left = 12; shown++ }
      inside && left > 0 && shown <= 6 { print "   " $0; left-- }
    ' "$temporary/LastTest.log"
  done <<< "$failed"
done
exit 0
