# Adds the GoogleTest tests of one executable to CTest as one process per suite
# instead of one per test. Included by CTest (the TEST_INCLUDE_FILES of
# tests/CMakeLists.txt, CORVANE_TEST_PROCESS_PER_SUITE) with these variables set:
#
#   corvane_suites_executable   the test executable
#   corvane_suites_directory    the folder the tests run in
#   corvane_suites_file         the CTest file this writes and includes
#   corvane_suites_sets         the names of the sets; for each set S:
#     corvane_suites_S_filter       the gtest filter of its tests
#     corvane_suites_S_suffix       added to each of its tests' names ("" or, say, ".*Focus*")
#     corvane_suites_S_timeout      the time one of its tests may take, in seconds
#     corvane_suites_S_properties   further CTest properties of its tests
#   corvane_suites_own_process  tests (Suite.Name) that still run in a process of their own
#   corvane_suites_settings     the file that sets these (a change to it writes the tests again)
#
# The executable is asked for its tests (--gtest_list_tests) when it is newer than the
# file written last time. Each suite of a set becomes one test that runs exactly that
# set's tests of the suite, by name, in the usual way of GoogleTest (one process, the
# tests one after the other), so that the start of a process, which costs more than a
# second under the address sanitizer, is paid once a suite instead of once a test.
# gtest names each failed test in the output ("[  FAILED  ] Suite.Name").
#
# A suite's process may take the time of one test plus 30 s for each further test: far
# more than a test that does not hang takes under the sanitizer at CI's load, and a
# hang still ends within minutes. A suite's cost, by which CTest starts the longest
# first when it has no times of its own yet, is its number of tests, unless the set
# names a cost; a set whose tests wait for one another (RESOURCE_LOCK) starts before
# the rest (its cost is raised by 500), so that their chain runs beside the other tests
# instead of alone at the end.

# CTest reads this with no policies set (include() keeps this setting to this file).
cmake_policy(VERSION 3.22)

set(corvane_suites_per_further_test 30)

function(corvane_suites_write)
  set(script "# Written by cmake/CorvaneSuiteTests.cmake from ${corvane_suites_executable} --gtest_list_tests.\n")
  set(names_taken)
  foreach(set IN LISTS corvane_suites_sets)
    execute_process(
      COMMAND "${corvane_suites_executable}" --gtest_list_tests "--gtest_filter=${corvane_suites_${set}_filter}"
      WORKING_DIRECTORY "${corvane_suites_directory}"
      TIMEOUT 120
      OUTPUT_VARIABLE listing
      ERROR_VARIABLE listing_errors
      RESULT_VARIABLE listing_result)
    if(NOT listing_result EQUAL 0)
      message(FATAL_ERROR "CorvaneSuiteTests: ${corvane_suites_executable} --gtest_list_tests failed "
                          "(${listing_result}):\n${listing_errors}")
    endif()

    # A parameterised test's line ends in a comment that names its parameter (any text):
    # drop it before the listing is split into a list of lines.
    string(REGEX REPLACE "[ \t]+#[^\n]*" "" listing "${listing}")
    string(REPLACE ";" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites)
    set(suite)
    foreach(line IN LISTS lines)
      if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND NOT suite STREQUAL "")
        set(name "${suite}.${CMAKE_MATCH_1}")
        # As GoogleTest itself does, disabled tests are not run (it names them in its output).
        if(suite MATCHES "^DISABLED_|/DISABLED_" OR CMAKE_MATCH_1 MATCHES "^DISABLED_")
          continue()
        endif()
        if(name IN_LIST corvane_suites_own_process)
          string(MAKE_C_IDENTIFIER "own_${name}" key)
          set(members_${key} "${name}")
          list(APPEND suites "${name}|${key}")
        else()
          string(MAKE_C_IDENTIFIER "suite_${suite}" key)
          if(NOT DEFINED members_${key})
            list(APPEND suites "${suite}${corvane_suites_${set}_suffix}|${key}")
          endif()
          list(APPEND members_${key} "${name}")
        endif()
      endif()
    endforeach()

    foreach(entry IN LISTS suites)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 test_name)
      list(GET entry 1 key)
      # A suite split over two sets (a test name that matches a set's pattern) needs a
      # second name.
      if(test_name IN_LIST names_taken)
        set(test_name "${test_name}(${set})")
      endif()
      list(APPEND names_taken "${test_name}")

      list(LENGTH members_${key} count)
      list(JOIN members_${key} ":" filter)
      math(EXPR timeout "${corvane_suites_${set}_timeout} + ${corvane_suites_per_further_test} * (${count} - 1)")
      set(properties ${corvane_suites_${set}_properties})
      if(NOT "COST" IN_LIST properties)
        set(cost ${count})
        if("RESOURCE_LOCK" IN_LIST properties)
          math(EXPR cost "${cost} + 500")
        endif()
        list(APPEND properties COST ${cost})
      endif()
      if(count EQUAL 1)
        # A single test that skips itself shows as skipped, as in a build of one process a test.
        list(APPEND properties SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
      endif()
      set(quoted_properties)
      foreach(value IN LISTS properties)
        string(APPEND quoted_properties " [==[${value}]==]")
      endforeach()
      string(APPEND script
        "add_test([==[${test_name}]==] [==[${corvane_suites_executable}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${test_name}]==] PROPERTIES WORKING_DIRECTORY [==[${corvane_suites_directory}]==]"
        " TIMEOUT ${timeout}${quoted_properties})\n")
      unset(members_${key})
    endforeach()
  endforeach()
  file(WRITE "${corvane_suites_file}" "${script}")
endfunction()

if(NOT EXISTS "${corvane_suites_executable}")
  add_test(corvane_tests_NOT_BUILT corvane_tests_NOT_BUILT)
else()
  if(NOT EXISTS "${corvane_suites_file}"
     OR "${corvane_suites_executable}" IS_NEWER_THAN "${corvane_suites_file}"
     OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${corvane_suites_file}"
     OR "${corvane_suites_settings}" IS_NEWER_THAN "${corvane_suites_file}")
    corvane_suites_write()
  endif()
  include("${corvane_suites_file}")
endif()
