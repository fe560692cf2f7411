# The own test of a source check: run as
# `cmake -DCHECK=<check script> -DROOT=<tree> -DSUMMARY=<regex> -P ExpectCheckFailures.cmake`.
# The check must fail on <tree> with exactly the lines of <tree>/expected.txt,
# in any order, and say how many it found in a line where that number is
# followed by SUMMARY: each fault caught, and nothing that holds taken for a
# fault.
cmake_minimum_required(VERSION 3.25)
if(NOT CHECK OR NOT ROOT OR NOT SUMMARY)
  message(FATAL_ERROR "Pass -DCHECK=<check script> -DROOT=<tree> -DSUMMARY=<regex>")
endif()
get_filename_component(_name ${CHECK} NAME_WE)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECK}
                RESULT_VARIABLE _status ERROR_VARIABLE _output OUTPUT_VARIABLE _stdout)
if(_status EQUAL 0)
  message(FATAL_ERROR "${_name} passed a tree with faults:\n${_stdout}")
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
if(_missing OR _extra OR NOT _output MATCHES "${_count} ${SUMMARY}")
  list(JOIN _missing "\n  " _missing_text)
  list(JOIN _extra "\n  " _extra_text)
  message(FATAL_ERROR "${_name}'s report differs from expected.txt.\nNot reported:\n  ${_missing_text}\n"
                      "Reported but not expected:\n  ${_extra_text}\nWhole output:\n${_output}")
endif()
message(STATUS "${_name} reports each of the ${_count} faults of its test tree, and only those")
