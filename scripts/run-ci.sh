#!/usr/bin/env bash
# Everything `make test` does after the normal build, with the stages that can overlap
# side by side so the whole run takes less time:
#
#   builds (behind the tests):  fuzz build -> address build -> thread build
#   tests  (half of JOBS):      unit tests -> fuzz smoke -> address suite -> thread suite
#
# The builds run one after the other while the tests run; each test stage waits for
# the build it needs. The tests run on half of JOBS; the builds may use all of JOBS,
# but at a low priority and starting no file while the load average is above JOBS,
# so they take only the cores the tests leave idle and no test runs under extra
# load. The compile is most of the work and the tests are short, so the builds are
# not held to half the machine while the tests wait for them. The last suite, with
# every build done, runs on all of JOBS.
# A build's output goes to a log beside its folder and is printed when the test line
# reaches it. Every stage runs even when an earlier one failed (a suite whose build
# failed is reported as failed); each prints its time; the run fails if any stage did.
#
#   run-ci.sh BUILD_DIR ASAN_DIR TSAN_DIR FUZZ_DIR [JOBS]
set -uo pipefail
build_dir=${1:?build folder}
asan_dir=${2:?address sanitizer build folder}
tsan_dir=${3:?thread sanitizer build folder}
fuzz_dir=${4:?fuzz build folder}
jobs=${5:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
timed=(bash "$here/timed.sh")

test_jobs=$(((jobs + 1) / 2))

logs="$build_dir/ci-logs"
rm -rf "$logs"
mkdir -p "$logs"

status=0
"${timed[@]}" lint env JOBS="$jobs" bash "$here/lint-changed.sh" "$build_dir" || status=1

# The builds, in the order the test line needs them. Each leaves <name>.status (its
# exit status) when it ends, and its timing line at the end of <name>.log.
(
  build_step() {
    local name=$1 title=$2
    shift 2
    CORVANE_BUILD_LOAD_LIMIT="$jobs" nice -n 10 "${timed[@]}" "$title" "$@" > "$logs/$name.log" 2>&1
    echo $? > "$logs/$name.status"
  }
  build_step fuzz-build "fuzz build" env JOBS="$jobs" bash "$here/run-fuzz-smoke.sh" "$fuzz_dir" build
  build_step asan-build "address and undefined-behaviour sanitizer build" \
    bash "$here/run-sanitizer-tests.sh" address "$asan_dir" "$jobs" build
  build_step tsan-build "thread sanitizer build" \
    bash "$here/run-sanitizer-tests.sh" thread "$tsan_dir" "$jobs" build
) &
builds=$!

# Waits for a build to end, prints its log and succeeds when it built.
await_build() {
  local name=$1
  while [ ! -f "$logs/$name.status" ]; do
    if ! kill -0 "$builds" 2> /dev/null && [ ! -f "$logs/$name.status" ]; then
      echo "ci: the build line ended before $name" >&2
      return 1
    fi
    sleep 2
  done
  cat "$logs/$name.log"
  [ "$(cat "$logs/$name.status")" = 0 ]
}

"${timed[@]}" "unit tests" bash "$here/run-tests.sh" "$build_dir" "$test_jobs" || status=1

if await_build fuzz-build; then
  "${timed[@]}" "fuzz smoke (run)" env JOBS="$test_jobs" bash "$here/run-fuzz-smoke.sh" "$fuzz_dir" run || status=1
else
  echo "== fuzz smoke (run): FAILED (its build failed)"
  status=1
fi

if await_build asan-build; then
  "${timed[@]}" "address and undefined-behaviour sanitizer suite (run)" \
    bash "$here/run-sanitizer-tests.sh" address "$asan_dir" "$test_jobs" run || status=1
else
  echo "== address and undefined-behaviour sanitizer suite (run): FAILED (its build failed)"
  status=1
fi

if await_build tsan-build; then
  # The builds are done: the last suite has every core.
  "${timed[@]}" "thread sanitizer suite (run)" \
    bash "$here/run-sanitizer-tests.sh" thread "$tsan_dir" "$jobs" run || status=1
else
  echo "== thread sanitizer suite (run): FAILED (its build failed)"
  status=1
fi

wait "$builds"
# Why each failed test failed, at the end where it is read first.
[ "$status" = 0 ] || bash "$here/failure-digest.sh" "$build_dir" "$asan_dir" "$tsan_dir"
exit $status
