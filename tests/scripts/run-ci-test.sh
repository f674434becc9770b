#!/usr/bin/env bash
# Runs scripts/run-ci.sh with stand-ins for the stage scripts it calls: every stage
# runs and prints its time, each suite runs only after its own build, the tests take
# half of JOBS while the builds run (held to the load of JOBS), and a failed unit run
# or build fails the whole run without hiding the stages after it.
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
# The tests run on 4 of the 8 jobs beside the builds, which are held to a load of 8; the
# last suite, with the builds done, has all 8.
for step in "unit:4" "fuzz-build:8 load 8" "fuzz-run:4" "address-build:8 load 8" "address-run:4" \
            "thread-build:8 load 8" "thread-run:8"; do
  [ -n "$(at "$step")" ] || fail "no '$step' in: $(tr '\n' ' ' < "$JOURNAL")"
done
for pair in "fuzz-build:8 load 8|fuzz-run:4" "address-build:8 load 8|address-run:4" \
            "thread-build:8 load 8|thread-run:8" "address-build:8 load 8|thread-build:8 load 8"; do
  IFS='|' read -r before after <<< "$pair"
  if [ -n "$(at "$before")" ] && [ -n "$(at "$after")" ] && [ "$(at "$before")" -gt "$(at "$after")" ]; then
    fail "'$after' ran before '$before'"
  fi
done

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

# Stages that fail without a failed test (lint, a fuzz finding) are named at the end
# with the end of their output; the unit run's old failure log is not taken for theirs.
rm -rf "$scratch/build/Testing"
run_case no-test-failed "lint fuzz-run:4"
[ "$status" -ne 0 ] || fail "a lint and a fuzz failure passed the run"
tail -n 8 <<< "$output" | grep -qxF "== failed stages: lint fuzz" || fail "the failed stages are not named at the end"
tail -n 8 <<< "$output" | grep -qF "stand-in: lint found a fault" || fail "the lint failure's output is not at the end"
tail -n 8 <<< "$output" | grep -qF "stand-in: fuzz-run:4 found a fault" || fail "the fuzz failure's output is not at the end"

if [ "$failures" -ne 0 ]; then
  echo "run-ci: $failures check(s) failed; the last output:" >&2
  echo "$output" >&2
  exit 1
fi
echo "run-ci: every stage runs in its order and is reported; failures fail the run and say why"
