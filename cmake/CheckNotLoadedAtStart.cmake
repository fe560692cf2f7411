# Run as `cmake -DPROGRAM=<program> -DLIBRARY=<name>[,<name>...] -P CheckNotLoadedAtStart.cmake`:
# fails when starting the program loads a library whose file name holds one
# of the names (libraries the program loads only when it needs them, such as
# libcurl or the drawing libraries: their resident memory and the loader's
# binding of their symbols count in every run otherwise).
cmake_minimum_required(VERSION 3.25)
if(NOT PROGRAM OR NOT LIBRARY)
  message(FATAL_ERROR "Pass -DPROGRAM=<program> -DLIBRARY=<name>[,<name>...]")
endif()
find_program(LDD ldd REQUIRED)
execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE _loaded RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${PROGRAM}")
endif()
string(REPLACE "," ";" _names "${LIBRARY}")
set(_found)
foreach(_name IN LISTS _names)
  string(FIND "${_loaded}" "${_name}" _at)
  if(NOT _at EQUAL -1)
    list(APPEND _found ${_name})
  endif()
endforeach()
if(_found)
  list(JOIN _found ", " _found)
  message(FATAL_ERROR "${PROGRAM} loads ${_found} when it starts:\n${_loaded}")
endif()
message(STATUS "${PROGRAM} does not load ${LIBRARY} when it starts")
