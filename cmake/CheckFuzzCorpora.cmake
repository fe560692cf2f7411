# Run as `cmake -DROOT=<source tree> -P CheckFuzzCorpora.cmake`: fails when a
# seed of a fuzz corpus carries a document-type line. The decoders read
# property lists without one, and the line points at a DTD on a server
# this project has nothing to do with; seeds saved from elsewhere bring it in.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "Pass -DROOT=<source tree>")
endif()
find_program(GREP grep REQUIRED)
file(GLOB _corpora LIST_DIRECTORIES true "${ROOT}/*/fuzz/corpus" "${ROOT}/*/*/fuzz/corpus" "${ROOT}/*/*/*/fuzz/corpus"
     "${ROOT}/*/*/*/*/fuzz/corpus")
if(NOT _corpora)
  message(FATAL_ERROR "No fuzz corpus under ${ROOT}")
endif()
# grep, not file(STRINGS), for speed and for binary seeds.
execute_process(COMMAND ${GREP} -rlai "<!DOCTYPE" ${_corpora} OUTPUT_VARIABLE _found RESULT_VARIABLE _result)
if(_result GREATER 1)
  message(FATAL_ERROR "grep failed over the fuzz corpora")
endif()
if(_found)
  string(REPLACE "${ROOT}/" "" _found "${_found}")
  message(FATAL_ERROR "Fuzz seeds with a document-type line (drop the line):\n${_found}")
endif()
list(LENGTH _corpora _count)
message(STATUS "No document-type line in ${_count} fuzz corpora")
