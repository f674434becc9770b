#!/usr/bin/env bash
# Prints, for each test that failed in the last ctest run of the given build folders,
# the assertions it reported (the lines around each gtest failure and sanitizer
# report), so that the end of a long run says why, not only what, failed.
# Where a ctest test runs a whole suite (the address sanitizer's build), each report is
# preceded by the name of the gtest test it came from (its "[ RUN      ]" line, when
# the report came while that test ran), and the suite's failed tests are named.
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
      $0 ~ "^[0-9]+/[0-9]+ Test: " { inside = ($3 == name); running = ""; named = ""; next }
      !inside { next }
      /^\[ RUN      \] / { running = $0; next }
      /^\[       OK \] |^\[  SKIPPED \] / { running = ""; next }
      /^\[  FAILED  \] .*\([0-9]+ ms\)$/ { print "   " $0; running = ""; next }
      /(: Failure|ERROR: [A-Za-z]+Sanitizer|runtime error:|WARNING: ThreadSanitizer)/ {
        left = 12; shown++
        if (shown <= 6 && running != "" && running != named) { print "   " running; named = running }
      }
      left > 0 && shown <= 6 { print "   " $0; left-- }
    ' "$temporary/LastTest.log"
  done <<< "$failed"
done
exit 0
