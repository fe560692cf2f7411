# The observable-keys check's own test: run as
# `cmake -DROOT=<tree> -P ExpectObservableKeysFailures.cmake`. The check must
# fail on <tree> with exactly the lines of <tree>/expected.txt, in any order:
# each class that breaks the rule caught, and no class that keeps it taken
# for one that breaks it.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CMAKE_CURRENT_LIST_DIR}/../CheckObservableKeys.cmake
                RESULT_VARIABLE _status ERROR_VARIABLE _output OUTPUT_VARIABLE _stdout)
if(_status EQUAL 0)
  message(FATAL_ERROR "The observable-keys check passed a tree with classes that break the rule:\n${_stdout}")
endif()
file(STRINGS ${ROOT}/expected.txt _expected)
string(REPLACE "\n" ";" _lines "${_output}")
set(_reported)
foreach(_line IN LISTS _lines)
  string(STRIP "${_line}" _line)
  if(_line MATCHES "^[A-Za-z_/]+\\.h: ")
    list(APPEND _reported "${_line}")
  endif()
endforeach()
set(_missing ${_expected})
list(REMOVE_ITEM _missing ${_reported})
set(_extra ${_reported})
list(REMOVE_ITEM _extra ${_expected})
list(LENGTH _expected _count)
if(_missing OR _extra OR NOT _output MATCHES "${_count} view-model class\\(es\\) break the observable-keys rule")
  list(JOIN _missing "\n  " _missing_text)
  list(JOIN _extra "\n  " _extra_text)
  message(FATAL_ERROR "The observable-keys check's report differs from expected.txt.\nNot reported:\n  ${_missing_text}\n"
                      "Reported but not expected:\n  ${_extra_text}\nWhole output:\n${_output}")
endif()
message(STATUS "The observable-keys check reports each of the ${_count} classes that break the rule, and only those")
