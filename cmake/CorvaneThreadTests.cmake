# Finds the GoogleTest suites that exercise threads, by a rule instead of a list:
#
#   A file starts a thread when its code (not its line comments) names a way to start one: std::thread,
#   std::jthread, std::async, juce::Thread (or a class derived from Thread),
#   Thread::launch, startThread, a ThreadPool or TimeSliceThread, an
#   AudioDeviceManager (its device runs the audio callback on a thread of its own)
#   or a HighResolutionTimer.
#   A file reaches a thread when it starts one, when a file it includes with quotes
#   reaches one, or, for a header, when its source file of the same name reaches one.
#   A suite is threaded when a test source that reaches a thread defines a test of
#   it (TEST, TEST_F, TEST_P).
#
# So a test of the audio engine, of a page whose loader runs on a worker, or of an
# export that renders side by side is found without anyone naming it.
#
#   corvane_thread_test_suites(<out>
#     TESTS <test sources...>      the test sources whose suites are looked at
#     ROOTS <folders...>           the folders quoted includes resolve against, after
#                                  the including file's own folder (src/, tests/)
#     FILES <sources...>           every file that may be included (headers and sources))
#
# <out> gets the suites' names, sorted. The caller reads every file named, so it
# lists them as configure dependencies when the result must follow edits.
#
# Runs in a configure (tests/CMakeLists.txt) and in script mode (its test,
# tests/scripts/thread-test-suites-test.sh).

function(corvane_thread_test_suites out)
  cmake_parse_arguments(ARG "" "" "TESTS;ROOTS;FILES" ${ARGN})

  # Each way to start a thread, as a CMake regular expression. An identifier that
  # only begins with one of these names (std::thread::hardware_concurrency,
  # juce::Thread::getCurrentThreadId) starts nothing.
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

  set(all_files ${ARG_FILES} ${ARG_TESTS})
  list(REMOVE_DUPLICATES all_files)

  # Per file (by a C identifier of its path): its text's verdict and, reversed, the
  # files that depend on it, so the walk below goes from each starter to everything
  # that reaches it.
  set(reached)
  foreach(file IN LISTS all_files)
    string(MAKE_C_IDENTIFIER "${file}" id)
    set(known_${id} TRUE)
  endforeach()
  foreach(file IN LISTS all_files)
    file(READ "${file}" text)
    # What a line comment says starts nothing.
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(MAKE_C_IDENTIFIER "${file}" id)
    if(text MATCHES "${starter_pattern}")
      list(APPEND reached "${file}")
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    set(dependencies)
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${text}")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^#[ \t]*include[ \t]*\"([^\"]+)\"$" "\\1" name "${include}")
      foreach(root IN ITEMS "${folder}" ${ARG_ROOTS})
        get_filename_component(candidate "${root}/${name}" ABSOLUTE)
        string(MAKE_C_IDENTIFIER "${candidate}" candidate_id)
        if(known_${candidate_id})
          list(APPEND dependencies "${candidate}")
          break()
        endif()
      endforeach()
    endforeach()
    if(file MATCHES "^(.*)\\.h$")
      set(source "${CMAKE_MATCH_1}.cpp")
      string(MAKE_C_IDENTIFIER "${source}" source_id)
      if(known_${source_id})
        list(APPEND dependencies "${source}")
      endif()
    endif()
    foreach(dependency IN LISTS dependencies)
      string(MAKE_C_IDENTIFIER "${dependency}" dependency_id)
      list(APPEND dependents_${dependency_id} "${file}")
    endforeach()
  endforeach()

  # Everything that reaches a starter, breadth first.
  set(queue ${reached})
  foreach(file IN LISTS reached)
    string(MAKE_C_IDENTIFIER "${file}" id)
    set(reaches_${id} TRUE)
  endforeach()
  while(queue)
    list(POP_FRONT queue file)
    string(MAKE_C_IDENTIFIER "${file}" id)
    foreach(dependent IN LISTS dependents_${id})
      string(MAKE_C_IDENTIFIER "${dependent}" dependent_id)
      if(NOT reaches_${dependent_id})
        set(reaches_${dependent_id} TRUE)
        list(APPEND queue "${dependent}")
      endif()
    endforeach()
  endwhile()

  set(suites)
  foreach(file IN LISTS ARG_TESTS)
    string(MAKE_C_IDENTIFIER "${file}" id)
    if(NOT reaches_${id})
      continue()
    endif()
    file(READ "${file}" text)
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX MATCHALL "(^|\n)[ \t]*TEST(_F|_P)?[ \t]*\\([ \t]*[A-Za-z_][A-Za-z0-9_]*" tests "${text}")
    foreach(test IN LISTS tests)
      string(REGEX REPLACE ".*\\([ \t]*" "" suite "${test}")
      list(APPEND suites "${suite}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  list(SORT suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

# Script mode, for the rule's own test:
#   cmake -DTESTS=<a;b> -DROOTS=<x;y> -DFILES=<c;d> -P CorvaneThreadTests.cmake
# prints one threaded suite a line.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  corvane_thread_test_suites(suites TESTS ${TESTS} ROOTS ${ROOTS} FILES ${FILES})
  foreach(suite IN LISTS suites)
    message(NOTICE "${suite}")
  endforeach()
endif()
