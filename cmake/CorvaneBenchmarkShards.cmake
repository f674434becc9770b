# Splits the brief run of every benchmark into shards that CTest runs side by side
# with the other tests, so the brief run costs the suite the time of its longest shard
# instead of the time of all benchmarks one after the other. Run after each build of
# the benchmark program (bench/CMakeLists.txt):
#
#   cmake -DBENCH=<program> -DOUT=<CTest file> -DSHARDS=<n> -DTIMEOUT=<s> -DCOST=<c>
#         -DENVIRONMENT=<a=1|b=2> -P CorvaneBenchmarkShards.cmake
#
# It lists the program's benchmarks and writes <CTest file>, which adds the tests
# benchmarks.brief_run.1 ... .<n>: each runs a run of consecutive families of the list
# (a family is a benchmark name up to its first "/", so a benchmark's arguments stay
# together, and benchmarks of one source file, which share its data, mostly share a
# shard). A benchmark added later lands in a shard without anyone naming it.

foreach(required BENCH OUT SHARDS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "CorvaneBenchmarkShards: ${required} is not set")
  endif()
endforeach()

execute_process(COMMAND "${BENCH}" --benchmark_list_tests=true
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listing_result
  TIMEOUT 120)
if(NOT listing_result EQUAL 0)
  message(FATAL_ERROR "CorvaneBenchmarkShards: ${BENCH} --benchmark_list_tests failed (${listing_result}):\n${listing_errors}")
endif()

string(REPLACE "\n" ";" names "${listing}")
set(families)
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  if(name STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "/.*$" "" family "${name}")
  list(APPEND families "${family}")
endforeach()
list(REMOVE_DUPLICATES families)
list(LENGTH families family_count)
if(family_count EQUAL 0)
  message(FATAL_ERROR "CorvaneBenchmarkShards: ${BENCH} lists no benchmark")
endif()

string(REPLACE "|" ";" environment "${ENVIRONMENT}")

if(SHARDS GREATER family_count)
  set(SHARDS ${family_count})
endif()

set(content "# Written by cmake/CorvaneBenchmarkShards.cmake after each build of ${BENCH}.\n")
set(first 0)
foreach(shard RANGE 1 ${SHARDS})
  # Shard k takes the families [first, family_count * k / SHARDS).
  math(EXPR end "${family_count} * ${shard} / ${SHARDS}")
  math(EXPR length "${end} - ${first}")
  list(SUBLIST families ${first} ${length} members)
  set(first ${end})
  # The names are C identifiers (benchmark function or fixture names), safe in a pattern.
  list(JOIN members "|" alternatives)
  set(test "benchmarks.brief_run.${shard}")
  string(APPEND content
    "add_test([=[${test}]=] [=[${BENCH}]=] --benchmark_min_time=0.01 [=[--benchmark_filter=^(${alternatives})(/|$)]=])\n"
    "set_tests_properties([=[${test}]=] PROPERTIES TIMEOUT ${TIMEOUT} COST ${COST} ENVIRONMENT [=[${environment}]=])\n")
endforeach()

file(WRITE "${OUT}.new" "${content}")
file(RENAME "${OUT}.new" "${OUT}")
