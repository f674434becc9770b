#!/usr/bin/env bash
# Everything `make test` does after the normal build, with the stages that can overlap
# side by side so the whole run takes less time:
#
#   builds (behind the tests):  address build -> thread build -> fuzz build -> lint
#   tests  (half of JOBS):      unit tests -> address suite -> thread suite -> fuzz smoke
#
# The builds run one after the other while the tests run; each test stage waits for
# the build it needs (the lint's outcome is read at the end). The longest line of work
# is the address sanitizer's build and then its suite, so that build comes first and
# waits for nothing; the lint, which no test waits for, comes last. The tests run on
# half of JOBS; the builds may use all of JOBS, but at a low priority and starting no
# file while the load average is above JOBS, so they take only the cores the tests
# leave idle and no test runs under extra load. The compile is most of the work and
# the tests are short, so the builds are not held to half the machine while the tests
# wait for them.
# A build's output goes to a log beside its folder and is printed when the test line
# reaches it. Every stage runs even when an earlier one failed (a suite whose build
# failed is reported as failed); each prints its time; the run fails if any stage did.
# The last line of the output gives every stage's time, the tail of a CI log being
# what is read of it.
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
started=$(date +%s)

logs="$build_dir/ci-logs"
rm -rf "$logs"
mkdir -p "$logs"

status=0
failed_stages=()
# Runs one stage through timed.sh, its output kept in $logs/<file>.out as well, and
# notes it among the failed stages when it fails.
stage() {
  local file=$1 title=$2
  shift 2
  "${timed[@]}" "$title" "$@" 2>&1 | tee "$logs/$file.out"
  local result=${PIPESTATUS[0]}
  if [ "$result" != 0 ]; then
    status=1
    failed_stages+=("$file")
  fi
  return "$result"
}
# Notes a stage that could not run because its build failed; its build log is shown.
build_failed() {
  local file=$1 title=$2 build=$3
  echo "== $title: FAILED (its build failed)"
  cp "$logs/$build.log" "$logs/$file.out" 2> /dev/null || echo "(no build log)" > "$logs/$file.out"
  status=1
  failed_stages+=("$file")
}


# The builds, in the order the test line needs them. Each leaves <name>.status (its
# exit status) when it ends, and its timing line at the end of <name>.log.
(
  build_step() {
    local name=$1 title=$2
    shift 2
    CORVANE_BUILD_LOAD_LIMIT="$jobs" nice -n 10 "${timed[@]}" "$title" "$@" > "$logs/$name.log" 2>&1
    echo $? > "$logs/$name.status"
  }
  build_step asan-build "address and undefined-behaviour sanitizer build" \
    bash "$here/run-sanitizer-tests.sh" address "$asan_dir" "$jobs" build
  build_step tsan-build "thread sanitizer build" \
    bash "$here/run-sanitizer-tests.sh" thread "$tsan_dir" "$jobs" build
  build_step fuzz-build "fuzz build" env JOBS="$jobs" bash "$here/run-fuzz-smoke.sh" "$fuzz_dir" build
  build_step lint lint env JOBS="$jobs" bash "$here/lint-changed.sh" "$build_dir"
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

stage unit "unit tests" bash "$here/run-tests.sh" "$build_dir" "$test_jobs"

if await_build asan-build; then
  stage address "address and undefined-behaviour sanitizer suite (run)" \
    bash "$here/run-sanitizer-tests.sh" address "$asan_dir" "$test_jobs" run
else
  build_failed address "address and undefined-behaviour sanitizer suite (run)" asan-build
fi

if await_build tsan-build; then
  stage thread "thread sanitizer suite (run)" \
    bash "$here/run-sanitizer-tests.sh" thread "$tsan_dir" "$test_jobs" run
else
  build_failed thread "thread sanitizer suite (run)" tsan-build
fi

if await_build fuzz-build; then
  stage fuzz "fuzz smoke (run)" env JOBS="$test_jobs" bash "$here/run-fuzz-smoke.sh" "$fuzz_dir" run
else
  build_failed fuzz "fuzz smoke (run)" fuzz-build
fi

if ! await_build lint; then
  cp "$logs/lint.log" "$logs/lint.out"
  status=1
  failed_stages+=(lint)
fi

wait "$builds"
# Why the run failed, at the end where it is read first: each failed stage, then the
# assertions of each failed test, or, for a stage that failed without a failed test
# (lint, a fuzz finding, a build, a suite that could not start), the end of its output.
if [ "$status" != 0 ]; then
  echo "== failed stages: ${failed_stages[*]}"
  for file in "${failed_stages[@]}"; do
    case "$file" in
      unit) dir=$build_dir ;;
      address) dir=$asan_dir ;;
      thread) dir=$tsan_dir ;;
      *) dir= ;;
    esac
    digest=
    [ -z "$dir" ] || digest=$(bash "$here/failure-digest.sh" "$dir")
    if [ -n "$digest" ]; then
      echo "$digest"
    else
      echo "== the end of the $file stage's output:"
      grep -v '^ *$' "$logs/$file.out" | tail -n 12 | sed 's/^/   /'
    fi
  done
fi
# One line with every stage's time (the line timed.sh printed for it, in its output or
# build log), in the order the stages start; "-" for a stage that did not run.
times=()
for entry in "asan-build.log|address and undefined-behaviour sanitizer build|address build" \
             "tsan-build.log|thread sanitizer build|thread build" \
             "fuzz-build.log|fuzz build|fuzz build" \
             "lint.log|lint|lint" \
             "unit.out|unit tests|unit tests" \
             "address.out|address and undefined-behaviour sanitizer suite (run)|address suite" \
             "thread.out|thread sanitizer suite (run)|thread suite" \
             "fuzz.out|fuzz smoke (run)|fuzz smoke"; do
  IFS='|' read -r file title short <<< "$entry"
  time=$(grep -F "== $title: " "$logs/$file" 2> /dev/null | grep -E ' in [0-9]+m[0-9]{2}s$' | tail -n 1 \
    | sed -E 's/.* in ([0-9]+m[0-9]{2}s)$/\1/')
  times+=("$short ${time:--}")
done
seconds=$(($(date +%s) - started))
joined=$(printf '%s, ' "${times[@]}")
printf '== stage times: %s; all %dm%02ds\n' "${joined%, }" $((seconds / 60)) $((seconds % 60))
exit $status
