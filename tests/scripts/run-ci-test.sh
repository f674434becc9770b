#!/usr/bin/env bash
# Runs scripts/run-ci.sh with stand-ins for the stage scripts it calls: every stage
# runs and prints its time, each suite runs only after its own build, the address
# build comes first, the tests take half of JOBS while the builds run (held to the
# load of JOBS), a failed unit run or build fails the whole run without hiding the
# stages after it, the end names the failed tests (also those of a suite run in one
# process) and the last line gives every stage's time.
#   run-ci-test.sh SCRATCH_FOLDER
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:?scratch folder}
rm -rf "$scratch"
mkdir -p "$scratch/scripts" "$scratch/build" || exit 1

failures=0
fail() {
  echo "FAILED [$case_name]: $*" >&2
  failures=$((failures + 1))
}

cp "$root/scripts/run-ci.sh" "$root/scripts/timed.sh" "$root/scripts/failure-digest.sh" "$scratch/scripts/"
# Each stand-in appends what it was asked to do to the journal, and fails when the
# case names it in FAIL.
cat > "$scratch/scripts/stand-in.sh" <<'EOF'
what=$1
echo "$what" >> "$JOURNAL"
case " ${FAIL:-} " in *" ${what%% *} "*) echo "stand-in: $what found a fault" >&2; exit 3 ;; esac
exit 0
EOF
cat > "$scratch/scripts/lint-changed.sh" <<'EOF'
exec bash "$(dirname "$0")/stand-in.sh" "lint"
EOF
cat > "$scratch/scripts/run-tests.sh" <<'EOF'
exec bash "$(dirname "$0")/stand-in.sh" "unit:$2"
EOF
cat > "$scratch/scripts/run-sanitizer-tests.sh" <<'EOF'
exec bash "$(dirname "$0")/stand-in.sh" "$1-$4:$3${CORVANE_BUILD_LOAD_LIMIT:+ load $CORVANE_BUILD_LOAD_LIMIT}"
EOF
cat > "$scratch/scripts/run-fuzz-smoke.sh" <<'EOF'
exec bash "$(dirname "$0")/stand-in.sh" "fuzz-$2:$JOBS${CORVANE_BUILD_LOAD_LIMIT:+ load $CORVANE_BUILD_LOAD_LIMIT}"
EOF

# run_case NAME FAIL: runs the script with 8 jobs; leaves its output and journal.
run_case() {
  case_name=$1
  export FAIL=$2
  export JOURNAL="$scratch/$case_name.journal"
  : > "$JOURNAL"
  output=$(bash "$scratch/scripts/run-ci.sh" "$scratch/build" "$scratch/asan" "$scratch/tsan" "$scratch/fuzz" 8 2>&1)
  status=$?
}

# The index of a line in the journal (0 when absent).
at() { grep -nx "$1" "$JOURNAL" | head -n 1 | cut -d: -f1; }

run_case all-pass ""
[ "$status" -eq 0 ] || fail "status $status"
for stage in "lint" "unit tests" "fuzz build" "fuzz smoke (run)" \
             "address and undefined-behaviour sanitizer build" \
             "address and undefined-behaviour sanitizer suite (run)" \
             "thread sanitizer build" "thread sanitizer suite (run)"; do
  grep -qF "== $stage: passed in " <<< "$output" || fail "no time printed for '$stage'"
done
# The tests run on 4 of the 8 jobs beside the builds, which are held to a load of 8.
for step in "unit:4" "fuzz-build:8 load 8" "fuzz-run:4" "address-build:8 load 8" "address-run:4" \
            "thread-build:8 load 8" "thread-run:4"; do
  [ -n "$(at "$step")" ] || fail "no '$step' in: $(tr '\n' ' ' < "$JOURNAL")"
done
# The address build, which the longest line of work waits for, is the first of all.
[ "$(grep -E 'load 8$|^lint$' "$JOURNAL" | head -n 1)" = "address-build:8 load 8" ] \
  || fail "the address build is not the first build: $(tr '\n' ' ' < "$JOURNAL")"
for pair in "fuzz-build:8 load 8|fuzz-run:4" "address-build:8 load 8|address-run:4" \
            "thread-build:8 load 8|thread-run:4" "address-build:8 load 8|thread-build:8 load 8" \
            "thread-build:8 load 8|fuzz-build:8 load 8" "fuzz-build:8 load 8|lint"; do
  IFS='|' read -r before after <<< "$pair"
  if [ -n "$(at "$before")" ] && [ -n "$(at "$after")" ] && [ "$(at "$before")" -gt "$(at "$after")" ]; then
    fail "'$after' ran before '$before'"
  fi
done

# The last line gives each stage's time, in the order the stages start.
times=$(tail -n 1 <<< "$output")
pattern='^== stage times: address build 0m0[0-9]s, thread build 0m0[0-9]s, fuzz build 0m0[0-9]s, lint 0m0[0-9]s, '
pattern+='unit tests 0m0[0-9]s, address suite 0m0[0-9]s, thread suite 0m0[0-9]s, fuzz smoke 0m0[0-9]s; all 0m[0-9]{2}s$'
grep -qE "$pattern" <<< "$times" || fail "the last line does not give every stage's time: $times"

# The unit run's failed test, as ctest leaves it: the run's end says why it failed.
mkdir -p "$scratch/build/Testing/Temporary"
printf '12:Menu.OpensOnClick\n' > "$scratch/build/Testing/Temporary/LastTestsFailed.log"
printf '%s\n' "11/20 Test: Menu.Other" "tests/a.cpp:3: Failure" "12/20 Test: Menu.OpensOnClick" "Output:" \
  "tests/menu.cpp:40: Failure" "Value of: opened" "  Actual: false" "13/20 Test: Menu.Last" \
  > "$scratch/build/Testing/Temporary/LastTest.log"
run_case failures "unit:4 address-build:8"
grep -qF "== failed in $scratch/build: Menu.OpensOnClick" <<< "$output" || fail "the failed test is not named at the end"
grep -qF "tests/menu.cpp:40: Failure" <<< "$output" || fail "the failed test's assertion is not shown"
! grep -qF "tests/a.cpp:3" <<< "$output" || fail "another test's output is shown as the failure's"
[ "$status" -ne 0 ] || fail "a failed unit run and build passed the run"
grep -qF "== unit tests: FAILED" <<< "$output" || fail "the unit failure is not reported"
grep -qF "== address and undefined-behaviour sanitizer suite (run): FAILED (its build failed)" <<< "$output" \
  || fail "the suite of the failed build is not reported as failed"
[ -z "$(at "address-run:4")" ] || fail "the suite of the failed build ran"
grep -qF "== thread sanitizer suite (run): passed in " <<< "$output" || fail "the stages after a failure did not run"
tail -n 1 <<< "$output" | grep -qE '^== stage times: address build 0m0[0-9]s, .* address suite -, thread suite 0m0[0-9]s' \
  || fail "the last line does not show the suite that did not run: $(tail -n 1 <<< "$output")"

# The address suite runs a process per test suite: the end names each failed test of a
# suite and the test a sanitizer report came from, and no passing test's output.
mkdir -p "$scratch/asan/Testing/Temporary"
printf '3:Menu\n4:Canvas.*Focus*\n' > "$scratch/asan/Testing/Temporary/LastTestsFailed.log"
printf '%s\n' "3/9 Test: Menu" "Output:" \
  "[ RUN      ] Menu.Opens" "tests/menu.cpp:10: Failure" "Value of: opened" "[  FAILED  ] Menu.Opens (12 ms)" \
  "[ RUN      ] Menu.Closes" "[       OK ] Menu.Closes (3 ms)" \
  "[ RUN      ] Menu.Sorts" "tests/menu.cpp:30: Failure" "Expected: sorted" "[  FAILED  ] Menu.Sorts (4 ms)" \
  "4/9 Test: Canvas.*Focus*" "Output:" \
  "[ RUN      ] Canvas.FocusFirst" "[       OK ] Canvas.FocusFirst (5 ms)" \
  "[ RUN      ] Canvas.FocusPaints" "==77==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020" \
  "    #0 0x4f in Canvas::paint() src/ui/Canvas.cpp:88" \
  "5/9 Test: Other" "[ RUN      ] Other.Fine" "tests/other.cpp:1: Failure" \
  > "$scratch/asan/Testing/Temporary/LastTest.log"
run_case suites "address-run:4"
[ "$status" -ne 0 ] || fail "a failed address suite passed the run"
for line in "== failed in $scratch/asan: Menu" "[  FAILED  ] Menu.Opens (12 ms)" "tests/menu.cpp:10: Failure" \
            "[  FAILED  ] Menu.Sorts (4 ms)" "tests/menu.cpp:30: Failure" \
            "== failed in $scratch/asan: Canvas.*Focus*" "[ RUN      ] Canvas.FocusPaints" \
            "ERROR: AddressSanitizer: heap-use-after-free" "src/ui/Canvas.cpp:88"; do
  grep -qF -- "$line" <<< "$output" || fail "the end does not show '$line'"
done
for line in "Menu.Closes" "Canvas.FocusFirst" "tests/other.cpp:1"; do
  ! grep -qF -- "$line" <<< "$output" || fail "the end shows '$line', which did not fail"
done
# The report is named by the test that ran when it came, just before it.
grep -B1 -F "ERROR: AddressSanitizer" <<< "$output" | head -n 1 | grep -qF "[ RUN      ] Canvas.FocusPaints" \
  || fail "the sanitizer report is not preceded by its test's name"
rm -rf "$scratch/asan/Testing"

# Stages that fail without a failed test (lint, a fuzz finding) are named at the end
# with the end of their output; the unit run's old failure log is not taken for theirs.
rm -rf "$scratch/build/Testing"
run_case no-test-failed "lint fuzz-run:4"
[ "$status" -ne 0 ] || fail "a lint and a fuzz failure passed the run"
tail -n 9 <<< "$output" | grep -qxF "== failed stages: fuzz lint" || fail "the failed stages are not named at the end"
tail -n 9 <<< "$output" | grep -qF "stand-in: lint found a fault" || fail "the lint failure's output is not at the end"
tail -n 9 <<< "$output" | grep -qF "stand-in: fuzz-run:4 found a fault" || fail "the fuzz failure's output is not at the end"

if [ "$failures" -ne 0 ]; then
  echo "run-ci: $failures check(s) failed; the last output:" >&2
  echo "$output" >&2
  exit 1
fi
echo "run-ci: every stage runs in its order and is reported; failures fail the run and say why"
