# Reads MentorixKit/modules.txt: the module names in order and, for each, the
# modules it declares. Shared by the build and the include check.
#
# lessonary_read_modules(<table-file> <out-modules>) sets <out-modules> to the
# names in order and LESSONARY_MODULE_DEPS_<name> to each one's declared list,
# in the caller's scope. A module that names one not above it is an error.
function(lessonary_read_modules table out)
  file(STRINGS ${table} _lines)
  set(_modules)
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "#.*" "" _line "${_line}")
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "")
      continue()
    endif()
    if(NOT _line MATCHES "^([a-z_]+):(.*)$")
      message(FATAL_ERROR "${table}: cannot read the line '${_line}'")
    endif()
    set(_name ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" _deps)
    separate_arguments(_deps UNIX_COMMAND "${_deps}")
    foreach(_dep IN LISTS _deps)
      if(NOT _dep IN_LIST _modules)
        message(FATAL_ERROR "${table}: ${_name} declares ${_dep}, which is not listed above it "
                            "(dependencies run one way)")
      endif()
    endforeach()
    list(APPEND _modules ${_name})
    set(LESSONARY_MODULE_DEPS_${_name} ${_deps} PARENT_SCOPE)
  endforeach()
  set(${out} ${_modules} PARENT_SCOPE)
endfunction()
