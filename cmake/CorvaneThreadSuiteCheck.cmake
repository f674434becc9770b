# Checks that the thread sanitizer suite misses no test that starts a thread of its
# own: every GoogleTest suite defined in a test source whose code (not its line
# comments) names a way to start a thread must match one of the patterns of the
# "threads" list (CORVANE_THREAD_TEST_SUITES in tests/CMakeLists.txt). The ways:
# std::thread, std::jthread, std::async, juce::Thread (or a class derived from
# Thread), Thread::launch, startThread, a ThreadPool or TimeSliceThread, an
# AudioDeviceManager (its device calls back on a thread of its own) or a
# HighResolutionTimer.
#
#   cmake -DTESTS=<a.cpp;b.cpp> -DPATTERNS=<Suite*;*Threaded*> -P CorvaneThreadSuiteCheck.cmake
#
# Fails, naming each unlisted suite and its file, when one is missing; prints how
# many suites it checked when none is.
cmake_minimum_required(VERSION 3.20)

set(not_name "([^A-Za-z0-9_:]|$)")
set(starters
  "std::j?thread${not_name}"
  "std::async${not_name}"
  "juce::Thread${not_name}"
  "(public|protected|private)[ \t]+(juce::)?Thread${not_name}"
  "Thread::launch[^A-Za-z0-9_]"
  "startThread[ \t]*\\("
  "ThreadPool[^A-Za-z0-9_]"
  "TimeSliceThread[^A-Za-z0-9_]"
  "AudioDeviceManager[^A-Za-z0-9_]"
  "HighResolutionTimer[^A-Za-z0-9_]")
list(JOIN starters "|" starter_pattern)

# The list's glob patterns as regular expressions ("*" any run of characters).
set(pattern_expressions)
foreach(pattern IN LISTS PATTERNS)
  string(REGEX REPLACE "([][.+?^$(){}|\\\\])" "\\\\\\1" expression "${pattern}")
  string(REPLACE "*" ".*" expression "${expression}")
  list(APPEND pattern_expressions "^${expression}$")
endforeach()

set(checked 0)
set(missing)
foreach(file IN LISTS TESTS)
  file(READ "${file}" text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  if(NOT text MATCHES "${starter_pattern}")
    continue()
  endif()
  string(REGEX MATCHALL "(^|\n)[ \t]*TEST(_F|_P)?[ \t]*\\([ \t]*[A-Za-z_][A-Za-z0-9_]*" tests "${text}")
  set(suites)
  foreach(test IN LISTS tests)
    string(REGEX REPLACE ".*\\([ \t]*" "" suite "${test}")
    list(APPEND suites "${suite}")
  endforeach()
  list(REMOVE_DUPLICATES suites)
  foreach(suite IN LISTS suites)
    math(EXPR checked "${checked} + 1")
    set(listed FALSE)
    foreach(expression IN LISTS pattern_expressions)
      if(suite MATCHES "${expression}")
        set(listed TRUE)
        break()
      endif()
    endforeach()
    if(NOT listed)
      list(APPEND missing "${suite} (${file})")
    endif()
  endforeach()
endforeach()

if(missing)
  list(JOIN missing "\n  " missing_text)
  message(FATAL_ERROR "These test suites start threads but are not in the thread sanitizer's list "
                      "(CORVANE_THREAD_TEST_SUITES in tests/CMakeLists.txt); add them:\n  ${missing_text}")
endif()
message(STATUS "${checked} test suites that start threads are all in the thread sanitizer's list.")
