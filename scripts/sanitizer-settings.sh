# Sourced by the scripts that build and run the sanitizer suites: the one place for
# their build folders, CMake options and run-time options.
#
#   sanitizer_configure KIND BUILD_DIR   KIND: address (address + undefined
#                                        behaviour, leaks on) or thread
#   sanitizer_environment KIND           exports the run-time options
#   sanitizer_ctest_arguments KIND       which tests the suite runs
#
# The folders default to <normal build folder>-asan and -tsan (see the Makefile).

sanitizer_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Suppressions are read by absolute path: ctest starts the tests in their own folders.
sanitizer_leak_suppressions="$sanitizer_root/tests/sanitizers/leak-suppressions.txt"
sanitizer_thread_suppressions="$sanitizer_root/tests/sanitizers/thread-suppressions.txt"
sanitizer_undefined_suppressions="$sanitizer_root/tests/sanitizers/undefined-suppressions.txt"

sanitizer_configure() {
  local kind=$1 build_dir=$2
  # Only the tests and the executable their process tests start: no benchmarks. The
  # warnings show but do not fail the build: GCC's instrumentation gives warnings of
  # its own (the normal build holds our code to no warning at all).
  # Under the address sanitizer a process start costs over a second (most of it the
  # loading of the sanitizer's records and the leak check at exit), so that suite runs
  # one process per test suite; the thread sanitizer runs few tests, one process each.
  local per_suite=OFF
  [ "$kind" = thread ] || per_suite=ON
  # Optimised at -O1 with line tables only (-g1): what the sanitizers' stack traces
  # need, and about half the compile time of -O2 -g, which their instrumentation
  # makes slow (the sanitizer builds are the longest line of a CI run).
  local flags="-O1 -g1 -DNDEBUG"
  cmake -S "$sanitizer_root" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DCORVANE_SANITIZE="$kind" \
    -DCORVANE_WARNINGS_AS_ERRORS=OFF \
    -DCORVANE_TEST_PROCESS_PER_SUITE="$per_suite" \
    -DCORVANE_BUILD_BENCHMARKS=OFF > /dev/null
}

sanitizer_environment() {
  local kind=$1
  case "$kind" in
    address)
      # A finding ends the process with a stack trace, so the test fails where the
      # fault happened; leaks are checked when each test process ends.
      # The runtime's bookkeeping of dynamically loaded modules' thread-local blocks
      # (intercept_tls_get_addr) mistakes a block that happens to start 16 bytes into a
      # page for an old C library's block and reads a size and start from the 16 bytes
      # before it: the leak check then reads far outside any mapping and stops with
      # "Tracer caught signal 11" after a passing test that loaded the test plug-ins.
      # Without it those blocks are still scanned, as heap blocks the thread's vector
      # of thread-local blocks points to.
      export ASAN_OPTIONS="halt_on_error=1:print_stacktrace=1:detect_leaks=1:intercept_tls_get_addr=0"
      export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$sanitizer_undefined_suppressions"
      export LSAN_OPTIONS="suppressions=$sanitizer_leak_suppressions:print_suppressions=0"
      ;;
    thread)
      export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$sanitizer_thread_suppressions:print_suppressions=0"
      # FluidSynth, which the tests use to check the SoundFonts we write, loads sample
      # data on OpenMP threads whose runtime the sanitizer cannot see into: one thread.
      export OMP_NUM_THREADS=1
      ;;
    *)
      echo "sanitizer: unknown kind '$kind' (address or thread)" >&2
      return 1
      ;;
  esac
}

sanitizer_ctest_arguments() {
  case "$1" in
    address) ;;            # the whole suite
    thread) echo "-L threads" ;;
  esac
}
