# Run after a test binary is linked: lists its tests and writes one CTest
# test per test suite ("Suite" runs "--gtest_filter=Suite.*"). A process per
# suite rather than per test: a sanitizer build of the library takes seconds
# to load, which dominated the run when every test had a process of its own.
#
# Inputs (-D): TEST_EXECUTABLE, CTEST_FILE, WORKING_DIRECTORY, TIMEOUT and
# RESOURCE_LOCK (may be empty: suites holding one lock never run together).
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(lock "")
if(RESOURCE_LOCK)
  set(lock " RESOURCE_LOCK ${RESOURCE_LOCK}")
endif()
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with '.', before an
  # optional "  # TypeParam = ..." comment; test lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([=[${suite}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==] --gtest_brief=1)\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
      " LABELS gtest TIMEOUT ${TIMEOUT}${lock} ENVIRONMENT LESSONARY_LOG_LEVEL=error)\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
