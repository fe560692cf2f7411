# Run as `cmake -DPROGRAM=<program> -DLIBRARY=<name> -P CheckNotLoadedAtStart.cmake`:
# fails when starting the program loads a library whose file name holds
# <name> (one the program loads only when it needs it, such as libcurl: its
# resident memory counts in every run otherwise).
cmake_minimum_required(VERSION 3.25)
if(NOT PROGRAM OR NOT LIBRARY)
  message(FATAL_ERROR "Pass -DPROGRAM=<program> -DLIBRARY=<name>")
endif()
find_program(LDD ldd REQUIRED)
execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE _loaded RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${PROGRAM}")
endif()
string(FIND "${_loaded}" "${LIBRARY}" _at)
if(NOT _at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} loads ${LIBRARY} when it starts:\n${_loaded}")
endif()
message(STATUS "${PROGRAM} does not load ${LIBRARY} when it starts")
