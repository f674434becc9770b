#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a folder of their own and runs each one
# briefly on its seed corpus, so the parsers keep building and a shallow fault shows
# up in every CI run. Longer runs: see fuzz/CMakeLists.txt.
#
# Reproducible: every target runs with a fixed seed (FUZZ_SEED), and the log gives
# the seed and the number of inputs tried, so the same command line with
# -runs=<that number> tries the same inputs again. A finding prints the input that
# caused it as hex into the log (a CI clone loses its build folder) and fails the run.
#
#   run-fuzz-smoke.sh [BUILD_DIR [STEP]]
# STEP is "build" (only build), "run" (only run what is built) or "all" (the default).
# JOBS compiles that many files at once and runs that many targets side by side (each
# target is one process on one core); CORVANE_BUILD_LOAD_LIMIT keeps the build from
# starting a file while the load average is above it.
set -euo pipefail
build_dir=${1:-build-fuzz}
step=${2:-all}
seconds=${FUZZ_SECONDS:-20}
seed=${FUZZ_SEED:-19}
jobs=${JOBS:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)

case "$step" in
  all | build | run) ;;
  *)
    echo "fuzz: unknown step '$step' (build, run or all)" >&2
    exit 2
    ;;
esac

if [ "$step" != run ]; then
  cmake -S "$root/fuzz" -B "$build_dir" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_WARNINGS_AS_ERRORS=OFF > /dev/null
  limit=()
  [ -z "${CORVANE_BUILD_LOAD_LIMIT:-}" ] || limit=(-- -l "$CORVANE_BUILD_LOAD_LIMIT")
  cmake --build "$build_dir" --parallel "$jobs" "${limit[@]}"
fi
[ "$step" != build ] || exit 0

# Each byte as two hex digits, 32 bytes a line; `xxd -r -p` turns it back into the file.
print_input_as_hex() {
  local file=$1
  echo "fuzz: input $(basename "$file") ($(stat -c %s "$file") bytes), as hex:"
  od -An -v -tx1 "$file" | tr -d ' \n' | fold -w 64
  echo
}

# One target, its report on standard output (and its finding on standard error).
fuzz_one() {
  local seeds=$1
  local name target options artifacts work log runs found status=0
  name=$(basename "$seeds")
  target="$build_dir/fuzz_$name"
  if [ ! -x "$target" ]; then
    echo "fuzz: no target for corpus $name" >&2
    return 1
  fi
  options=(-seed="$seed" -max_len=65536 -rss_limit_mb=4096 -timeout=30)
  if [ -f "$root/fuzz/fuzz_$name.dict" ]; then
    options+=(-dict="$root/fuzz/fuzz_$name.dict")
  fi
  artifacts="$build_dir/findings-$name"
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  work=$(mktemp -d)
  log="$build_dir/$name.log"
  echo "fuzz: $name, seed $seed, for ${seconds}s: $target ${options[*]} <new corpus> $seeds"
  if "$target" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1 \
       "$work" "$seeds" > "$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "fuzz: $name passed: ${runs:-?} inputs (again: $target ${options[*]} -runs=${runs:-N} <empty folder> $seeds)"
  else
    status=1
    echo "fuzz: $name FAILED with seed $seed; the end of its log:" >&2
    tail -n 60 "$log" >&2
    found=0
    for input in "$artifacts"/*; do
      [ -f "$input" ] || continue
      found=1
      print_input_as_hex "$input" >&2
    done
    [ "$found" -eq 1 ] || echo "fuzz: $name left no input file (see the log above)" >&2
  fi
  rm -rf "$work"
  return $status
}

# The targets side by side, at most JOBS at once; each one's report is printed whole
# when it ends, so reports never interleave.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
status=0
running=0
for seeds in "$root"/fuzz/corpus/*/; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  name=$(basename "$seeds")
  (
    if fuzz_one "$seeds" > "$reports/$name" 2>&1; then
      cat "$reports/$name"
    else
      cat "$reports/$name" >&2
      exit 1
    fi
  ) &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
