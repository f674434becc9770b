#!/usr/bin/env bash
# Builds the tests with a sanitizer in a folder of their own and runs them there:
#   run-sanitizer-tests.sh address BUILD_DIR [JOBS [STEP]]   the whole suite, ASan + UBSan + LSan
#   run-sanitizer-tests.sh thread  BUILD_DIR [JOBS [STEP]]   the tests labelled "threads", TSan
# STEP is "build" (only build), "run" (only run what is built) or "all" (the default:
# build, then run). Folders, options and suppressions: scripts/sanitizer-settings.sh.
# CTEST_EXTRA_ARGUMENTS adds ctest options (say -R MainMenu to run a few tests again);
# CORVANE_BUILD_LOAD_LIMIT keeps the build from starting a file while the load average
# is above it (scripts/run-ci.sh builds beside the tests).
set -euo pipefail
kind=${1:?address or thread}
build_dir=${2:?build folder}
jobs=${3:-$(nproc)}
step=${4:-all}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/sanitizer-settings.sh"

case "$step" in
  all | build | run) ;;
  *)
    echo "sanitizer: unknown step '$step' (build, run or all)" >&2
    exit 2
    ;;
esac

if [ "$step" != run ]; then
  sanitizer_configure "$kind" "$build_dir"
  limit=()
  [ -z "${CORVANE_BUILD_LOAD_LIMIT:-}" ] || limit=(-- -l "$CORVANE_BUILD_LOAD_LIMIT")
  cmake --build "$build_dir" --parallel "$jobs" --target corvane_tests Corvane "${limit[@]}"
fi
[ "$step" != build ] || exit 0

sanitizer_environment "$kind"
CTEST_EXTRA_ARGUMENTS="$(sanitizer_ctest_arguments "$kind") ${CTEST_EXTRA_ARGUMENTS:-}" \
  exec bash "$here/run-tests.sh" "$build_dir" "$jobs"
