#!/usr/bin/env bash
# Runs cmake/CorvaneThreadSuiteCheck.cmake on small test sources of its own: a suite
# that starts a thread and is not listed fails the check and is named; listed (by
# name or by a pattern) it passes; a thread named only in a comment, or an
# identifier that merely begins with "std::thread", starts nothing.
#   thread-suite-check-test.sh SCRATCH_FOLDER
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:?scratch folder}
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1

failures=0
fail() {
  echo "FAILED [$case_name]: $*" >&2
  failures=$((failures + 1))
}

cat > "$scratch/Worker.cpp" <<'EOF_SOURCE'
#include <thread>
TEST (WorkerRuns, Joins) { std::thread t ([] {}); t.join(); }
TEST_F (WorkerFixture, Stops) {}
EOF_SOURCE
cat > "$scratch/Quiet.cpp" <<'EOF_SOURCE'
// std::thread is not started here; hardware_concurrency only asks.
TEST (QuietSuite, Counts) { auto n = std::thread::hardware_concurrency(); (void) n; }
EOF_SOURCE
cat > "$scratch/Device.cpp" <<'EOF_SOURCE'
class Player : private juce::Thread {};
TEST (DevicePlays, Opens) { juce::AudioDeviceManager manager; }
EOF_SOURCE

# run_case NAME PATTERNS: leaves the check's status and output.
run_case() {
  case_name=$1
  output=$(cmake -DTESTS="$scratch/Worker.cpp;$scratch/Quiet.cpp;$scratch/Device.cpp" -DPATTERNS="$2" \
                 -P "$root/cmake/CorvaneThreadSuiteCheck.cmake" 2>&1)
  status=$?
}

run_case unlisted "WorkerRuns"
[ "$status" -ne 0 ] || fail "unlisted suites passed the check"
for suite in "WorkerFixture ($scratch/Worker.cpp)" "DevicePlays ($scratch/Device.cpp)"; do
  grep -qF "$suite" <<< "$output" || fail "'$suite' is not named in: $output"
done
! grep -q "WorkerRuns\|QuietSuite" <<< "$output" || fail "a listed or quiet suite is named: $output"

run_case listed "WorkerRuns;Worker*Fixture;Device*"
[ "$status" -eq 0 ] || fail "listed suites failed the check: $output"
grep -qF "3 test suites that start threads" <<< "$output" || fail "the count of checked suites is wrong: $output"

if [ "$failures" -ne 0 ]; then
  echo "thread-suite-check: $failures check(s) failed" >&2
  exit 1
fi
echo "thread-suite-check: unlisted threaded suites fail and are named; listed and quiet ones pass"
