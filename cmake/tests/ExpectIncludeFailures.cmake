# The include check's own test: run as
# `cmake -DROOT=<tree> -P ExpectIncludeFailures.cmake`. The check must fail on
# <tree> with exactly the lines of <tree>/expected.txt, in any order: each
# wrong-way include caught, and no right-way one taken for wrong.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CMAKE_CURRENT_LIST_DIR}/../CheckModuleIncludes.cmake
                RESULT_VARIABLE _status ERROR_VARIABLE _output OUTPUT_VARIABLE _stdout)
if(_status EQUAL 0)
  message(FATAL_ERROR "The include check passed a tree with wrong-way includes:\n${_stdout}")
endif()
file(STRINGS ${ROOT}/expected.txt _expected)
string(REPLACE "\n" ";" _lines "${_output}")
set(_reported)
foreach(_line IN LISTS _lines)
  string(STRIP "${_line}" _line)
  if(_line MATCHES "^[A-Za-z_/]+\\.(h|cpp): ")
    list(APPEND _reported "${_line}")
  endif()
endforeach()
set(_missing ${_expected})
list(REMOVE_ITEM _missing ${_reported})
set(_extra ${_reported})
list(REMOVE_ITEM _extra ${_expected})
list(LENGTH _expected _count)
if(_missing OR _extra OR NOT _output MATCHES "${_count} include\\(s\\) cross a module boundary the wrong way")
  list(JOIN _missing "\n  " _missing_text)
  list(JOIN _extra "\n  " _extra_text)
  message(FATAL_ERROR "The include check's report differs from expected.txt.\nNot reported:\n  ${_missing_text}\n"
                      "Reported but not expected:\n  ${_extra_text}\nWhole output:\n${_output}")
endif()
message(STATUS "The include check reports each of the ${_count} wrong-way includes, and only those")
