# The observable-keys check of the view-model library: run as
# `cmake -DROOT=<source dir> -P CheckObservableKeys.cmake`. A view-model
# class is a class of a header of LessonaryViewModelKit (outside tests/ and
# fuzz/) whose name ends in "ViewModel", that derives from PFObservable, or
# that derives from a view-model class. The check fails when such a class
#  - neither lists its keys (a static `observableKeys()` in its body), derives
#    from a class that does, nor says in its body why a view follows no key of
#    it (`LVM_NO_OBSERVABLE_KEYS("why")`, foundation/observation/
#    LVMObservableKeysNone.h);
#  - does both;
#  - lists its keys, but no test of the library hands its table
#    (`Class::observableKeys()`, or through a `using Alias = Class;`) to the
#    key check (foundation/tests/LVMObservableKeysCheck.h), which fails on a
#    listed key whose value a driver moves without telling its observers, or
#    tells them more than once.
# A top-level class is read from its declaration to the first "};" at the
# start of a line, the way the library's formatting ends it, and its own
# members are those two spaces in (a nested class's are further in).
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "Pass -DROOT=<source dir>")
endif()
set(_library ${ROOT}/LessonaryViewModelKit)

set(_classes)
file(GLOB_RECURSE _headers RELATIVE ${_library} ${_library}/*.h)
list(FILTER _headers EXCLUDE REGEX "(^|/)(tests|fuzz)/")
list(TRANSFORM _headers PREPEND ${_library}/)
foreach(_header IN LISTS _headers)
  file(READ ${_header} _rest)
  file(RELATIVE_PATH _rel ${ROOT} ${_header})
  while(TRUE)
    string(REGEX MATCH "\n(class|struct)[ \t]+([A-Za-z0-9_]+)([ \t]+final)?[ \t]*(:[^{;]*)?{" _decl "${_rest}")
    if(NOT _decl)
      break()
    endif()
    set(_name ${CMAKE_MATCH_2})
    set(_bases "${CMAKE_MATCH_4}")
    string(FIND "${_rest}" "${_decl}" _at)
    string(LENGTH "${_decl}" _length)
    math(EXPR _at "${_at} + ${_length}")
    string(SUBSTRING "${_rest}" ${_at} -1 _rest)
    string(FIND "${_rest}" "\n};" _end)
    string(SUBSTRING "${_rest}" 0 ${_end} _body)
    if(_rest MATCHES "^};")
      set(_body "")
    endif()
    # Base names without access, virtual or template arguments.
    string(REGEX REPLACE "<[^<>]*>" "" _bases "${_bases}")
    string(REGEX REPLACE "[:\n\t ]+" " " _bases "${_bases}")
    string(REGEX REPLACE "(public|protected|private|virtual) " "" _bases "${_bases}")
    string(REGEX REPLACE "[A-Za-z0-9_]+::" "" _bases "${_bases}")
    string(REPLACE "," ";" _bases "${_bases}")
    set(_base_list)
    foreach(_base IN LISTS _bases)
      string(STRIP "${_base}" _base)
      if(_base)
        list(APPEND _base_list ${_base})
      endif()
    endforeach()
    list(APPEND _classes ${_name})
    set(_file_${_name} ${_rel})
    set(_bases_${_name} ${_base_list})
    set(_table_${_name} FALSE)
    set(_none_${_name} FALSE)
    if(_body MATCHES "\n  static const LVMObservableKeyTable& observableKeys\\(\\);")
      set(_table_${_name} TRUE)
    endif()
    if(_body MATCHES "\n  LVM_NO_OBSERVABLE_KEYS\\([ \t\n]*\"")
      set(_none_${_name} TRUE)
    endif()
  endwhile()
endforeach()

# The view-model classes: named so, observable, or deriving from one; and
# the classes whose table is theirs or a base's.
set(_view_models)
foreach(_name IN LISTS _classes)
  if(_name MATCHES "ViewModel$" OR "PFObservable" IN_LIST _bases_${_name})
    list(APPEND _view_models ${_name})
  endif()
endforeach()
set(_with_table)
foreach(_name IN LISTS _classes)
  if(_table_${_name})
    list(APPEND _with_table ${_name})
  endif()
endforeach()
set(_grew TRUE)
while(_grew)
  set(_grew FALSE)
  foreach(_name IN LISTS _classes)
    foreach(_base IN LISTS _bases_${_name})
      if(_base IN_LIST _view_models AND NOT _name IN_LIST _view_models)
        list(APPEND _view_models ${_name})
        set(_grew TRUE)
      endif()
      if(_base IN_LIST _with_table AND NOT _name IN_LIST _with_table)
        list(APPEND _with_table ${_name})
        set(_grew TRUE)
      endif()
    endforeach()
  endforeach()
endwhile()

# The tables the tests hand to the key check. An alias in a test file or a
# test's support header ("using Window = ...") names each class it is made
# for there.
set(_used)
set(_aliases)
file(GLOB_RECURSE _tests ${_library}/*/tests/*.cpp ${_library}/*/tests/*.h)
foreach(_test IN LISTS _tests)
  file(READ ${_test} _text)
  string(REGEX MATCHALL "[A-Za-z0-9_]+::observableKeys\\(\\)" _uses "${_text}")
  list(APPEND _used ${_uses})
  string(REGEX MATCHALL "using [A-Za-z0-9_]+ = [A-Za-z0-9_]+" _found "${_text}")
  list(APPEND _aliases ${_found})
endforeach()
set(_checked)
foreach(_use IN LISTS _used)
  string(REGEX REPLACE "::observableKeys\\(\\)$" "" _owner "${_use}")
  list(APPEND _checked ${_owner})
  foreach(_alias IN LISTS _aliases)
    if(_alias MATCHES "^using ${_owner} = ([A-Za-z0-9_]+)$")
      list(APPEND _checked ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()

set(_failures)
list(LENGTH _view_models _count)
foreach(_name IN LISTS _view_models)
  set(_where "${_file_${_name}}: ${_name}")
  if(_table_${_name} AND _none_${_name})
    list(APPEND _failures "${_where} lists its keys and says it has none")
  elseif(_table_${_name} AND NOT _name IN_LIST _checked)
    list(APPEND _failures "${_where} lists its keys, but no test hands its table to the key check")
  elseif(NOT _name IN_LIST _with_table AND NOT _none_${_name})
    list(APPEND _failures "${_where} neither lists its observable keys nor says it has none (LVM_NO_OBSERVABLE_KEYS)")
  endif()
endforeach()

if(_failures)
  list(LENGTH _failures _failed)
  list(JOIN _failures "\n  " _text)
  message(FATAL_ERROR "${_failed} view-model class(es) break the observable-keys rule:\n  ${_text}")
endif()
message(STATUS "Each of the ${_count} view-model classes lists its observable keys or says it has none")
