#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a folder of their own and runs each one
# briefly on its seed corpus, so the parsers keep building and a shallow fault shows
# up in every test run. Longer runs: see fuzz/CMakeLists.txt.
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=${JOBS:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)

cmake -S "$root/fuzz" -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
cmake --build "$build_dir" --parallel "$jobs"

status=0
for seeds in "$root"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  target="$build_dir/fuzz_$name"
  if [ ! -x "$target" ]; then
    echo "fuzz: no target for corpus $name" >&2
    status=1
    continue
  fi
  dict=()
  if [ -f "$root/fuzz/fuzz_$name.dict" ]; then
    dict=(-dict="$root/fuzz/fuzz_$name.dict")
  fi
  work=$(mktemp -d)
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" "${dict[@]}" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=30 \
        -artifact_prefix="$build_dir/crash-$name-" -print_final_stats=1 \
        "$work" "$seeds" > "$build_dir/$name.log" 2>&1; then
    tail -n 40 "$build_dir/$name.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units" "$build_dir/$name.log" || true
  fi
  rm -rf "$work"
done
exit $status
