# Run as `cmake -DNM=<nm> -DOUTPUT=<file> -DARCHIVES=<archive>[;<archive>...] -P WriteDynamicList.cmake`
# before a shared library made of these archives is linked: writes the
# linker's dynamic list of the data the archives define, vtables and type
# information aside. Given that list, the linker binds every other symbol of
# the library (its functions, vtables and type information) inside it, and
# leaves only the listed data to the loader. That data must stay one object
# in the process: a program's copy of a global, a static member or an inline
# variable (asio's per-thread call stacks and service ids among them) is the
# library's too. A vtable or type information found twice is harmless: the
# C++ runtime compares types by name.
cmake_minimum_required(VERSION 3.25)
if(NOT NM OR NOT OUTPUT OR NOT ARCHIVES)
  message(FATAL_ERROR "Pass -DNM=<nm> -DOUTPUT=<file> -DARCHIVES=<archive>[;<archive>...]")
endif()
execute_process(COMMAND ${NM} -g --defined-only --format=sysv ${ARCHIVES} OUTPUT_VARIABLE _symbols
                RESULT_VARIABLE _result ERROR_VARIABLE _errors)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ARCHIVES}:\n${_errors}")
endif()
# A defined data symbol: "<name>|<value>|<class letter>|<type>|...", a data
# class letter or a thread-local type. A weak thread-local variable (asio's
# per-thread call stack among them) has the letter of a weak function, W,
# and only its type tells it apart. The vtables, VTTs, construction vtables
# and type information (_ZTV, _ZTT, _ZTC, _ZTI, _ZTS) are bound inside the
# library.
string(REGEX MATCHALL "[^\n|]+[|][0-9a-f]*[|] *[A-Za-z] *[|] *[A-Z_]*[|]" _lines "${_symbols}")
set(_names)
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "^([^|]+)[|][0-9a-f]*[|] *([A-Za-z]) *[|] *([A-Z_]*)[|]$" "\\1;\\2;\\3" _fields "${_line}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _letter)
  list(GET _fields 2 _type)
  string(STRIP "${_name}" _name)
  if((_letter MATCHES "^[BDGRSVuvC]$" OR _type STREQUAL "TLS") AND NOT _name MATCHES "^_ZT[VTCIS]")
    list(APPEND _names "${_name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _names)
set(_list "{\n")
foreach(_name IN LISTS _names)
  string(APPEND _list "  \"${_name}\";\n")
endforeach()
string(APPEND _list "};\n")
# Unchanged lists keep their time stamp.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${_list}" @ONLY)
