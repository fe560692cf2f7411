# Run as `cmake -DLIBRARY=<shared library> [-DLIST=<dynamic list>] -P CheckBoundWithin.cmake`: fails
# when the loader would still look up one of the library's own vtables or
# type information (a symbol relocation against a _ZTV, _ZTI or _ZTS symbol
# the library defines), which lessonary_bind_within binds at link time.
# Relocations against other libraries' ones (the C++ runtime's, ICU's) stay.
# Fails too when a thread-local variable the library defines is missing from
# its dynamic list: bound inside, it would be one variable for the
# library and another for the programs and libraries beside it (asio's
# per-thread call stack split that way crashes the first post to a run loop).
cmake_minimum_required(VERSION 3.25)
if(NOT LIBRARY)
  message(FATAL_ERROR "Pass -DLIBRARY=<shared library>")
endif()
find_program(READELF readelf REQUIRED)
find_program(GREP grep REQUIRED)
# Only the symbol relocations: a sanitizer build has hundreds of thousands
# of relative ones.
execute_process(COMMAND ${READELF} -rW ${LIBRARY} COMMAND ${GREP} -E "R_X86_64_(64|GLOB_DAT) "
                OUTPUT_VARIABLE _relocations RESULTS_VARIABLE _results)
list(GET _results 0 _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
# "<offset> <info> <type> <symbol value> <symbol> + <addend>": a symbol the
# library defines has a value; an undefined one shows zeros.
string(REGEX MATCHALL "R_X86_64_(64|GLOB_DAT) +0*[1-9a-f][0-9a-f]* _ZT[VIS][^ \n]*" _own "${_relocations}")
list(LENGTH _own _count)
if(_count GREATER 0)
  list(SUBLIST _own 0 5 _some)
  list(JOIN _some "\n  " _some)
  message(FATAL_ERROR "${LIBRARY} leaves ${_count} of its own vtables and type information to the loader:\n  ${_some}")
endif()

# The thread-local variables: each one the library defines outside its own
# files must be in its dynamic list (LIST), so the loader binds it.
if(LIST)
  execute_process(COMMAND ${READELF} -sW ${LIBRARY} OUTPUT_VARIABLE _symbols RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
  endif()
  file(READ ${LIST} _listed)
  string(REGEX MATCHALL " TLS +(GLOBAL|WEAK|UNIQUE) +DEFAULT +[0-9]+ [^ \n@]+" _defined "${_symbols}")
  set(_unshared)
  foreach(_entry IN LISTS _defined)
    string(REGEX REPLACE ".* " "" _name "${_entry}")
    string(FIND "${_listed}" "\"${_name}\";" _at)
    if(_at EQUAL -1)
      list(APPEND _unshared ${_name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _unshared)
  if(_unshared)
    list(JOIN _unshared "\n  " _unshared)
    message(FATAL_ERROR "${LIBRARY} binds thread-local variables inside that the programs share (not in ${LIST}):\n  ${_unshared}")
  endif()
endif()
message(STATUS "${LIBRARY} binds its own vtables and type information and shares its thread-local variables")
