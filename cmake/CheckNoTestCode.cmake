# Run as `cmake -DLIBRARY=<shared library> -P CheckNoTestCode.cmake`: fails
# when the library defines a symbol of a test-only piece (simulated student
# devices, the recording discovery backend, the manual clock, the shared
# fixtures of MentorixKit/testing, the stand-in app).
cmake_minimum_required(VERSION 3.25)
if(NOT LIBRARY)
  message(FATAL_ERROR "Pass -DLIBRARY=<shared library>")
endif()
find_program(NM nm REQUIRED)
find_program(GREP grep REQUIRED)
# Mangled names carry the class names; grep, not a CMake regex, for speed.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                COMMAND ${GREP} -E "LSKSimulatedDevice|LSKRecordingDiscoveryBackend|PFManualTimeSource|PFScopedManualClock|MXKClassRoadStudent|mxk_configureTestDaemon|mxk_enrollSimulatedDevice|LSAStandInApp"
                OUTPUT_VARIABLE _found RESULTS_VARIABLE _results)
list(GET _results 0 _nm_result)
if(NOT _nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
if(_found)
  string(REGEX MATCHALL "\n" _lines "${_found}")
  list(LENGTH _lines _count)
  string(REGEX MATCH "^[^\n]*" _first "${_found}")
  message(FATAL_ERROR "${LIBRARY} defines ${_count} test-only symbol(s), the first: ${_first}")
endif()
message(STATUS "No test-only code in ${LIBRARY}")
