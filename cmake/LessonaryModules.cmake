# Reads a library's modules.txt (MentorixKit's, LessonaryViewModelKit's): the
# module names in order and, for each, the modules and the platform layers it
# declares. Shared by the build and the include check.
#
# lessonary_read_modules(<table-file> <out-modules> [PREFIX <prefix>]) sets,
# in the caller's scope, <out-modules> to the names in order,
# LESSONARY_MODULE_DEPS_<prefix><name> to each one's declared modules,
# LESSONARY_MODULE_PLATFORM_<prefix><name> to its declared platform layers,
# LESSONARY_<prefix>TEST_ONLY_LAYERS to the layers only tests may include and
# LESSONARY_<prefix>TEST_ONLY_MODULES to the modules that hold test-only code
# (listed in <out-modules> too). The prefix keeps two tables read in one
# scope apart. A module that names one not above it is an error, and so is a
# shipped module that names a test-only module or layer; a test-only module
# may name both.
function(lessonary_read_modules table out)
  cmake_parse_arguments(R "" "PREFIX" "" ${ARGN})
  file(STRINGS ${table} _lines)
  set(_modules)
  set(_test_only)
  set(_test_only_modules)
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "#.*" "" _line "${_line}")
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "")
      continue()
    endif()
    if(_line MATCHES "^test-only layers:(.*)$")
      separate_arguments(_test_only UNIX_COMMAND "${CMAKE_MATCH_1}")
      continue()
    endif()
    if(_line MATCHES "^test-only modules:(.*)$")
      separate_arguments(_test_only_modules UNIX_COMMAND "${CMAKE_MATCH_1}")
      continue()
    endif()
    if(NOT _line MATCHES "^([a-z_]+):([^|]*)\\|?(.*)$")
      message(FATAL_ERROR "${table}: cannot read the line '${_line}'")
    endif()
    set(_name ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" _deps)
    string(STRIP "${CMAKE_MATCH_3}" _layers)
    separate_arguments(_deps UNIX_COMMAND "${_deps}")
    separate_arguments(_layers UNIX_COMMAND "${_layers}")
    set(_shipped TRUE)
    if(_name IN_LIST _test_only_modules)
      set(_shipped FALSE)
    endif()
    foreach(_dep IN LISTS _deps)
      if(NOT _dep IN_LIST _modules)
        message(FATAL_ERROR "${table}: ${_name} declares ${_dep}, which is not listed above it "
                            "(dependencies run one way)")
      endif()
      if(_shipped AND _dep IN_LIST _test_only_modules)
        message(FATAL_ERROR "${table}: ${_name} declares ${_dep}, which only tests may use")
      endif()
    endforeach()
    foreach(_layer IN LISTS _layers)
      if(_shipped AND _layer IN_LIST _test_only)
        message(FATAL_ERROR "${table}: ${_name} declares ${_layer}, which only tests may use")
      endif()
    endforeach()
    list(APPEND _modules ${_name})
    set(LESSONARY_MODULE_DEPS_${R_PREFIX}${_name} ${_deps} PARENT_SCOPE)
    set(LESSONARY_MODULE_PLATFORM_${R_PREFIX}${_name} ${_layers} PARENT_SCOPE)
  endforeach()
  set(${out} ${_modules} PARENT_SCOPE)
  set(LESSONARY_${R_PREFIX}TEST_ONLY_LAYERS ${_test_only} PARENT_SCOPE)
  foreach(_module IN LISTS _test_only_modules)
    if(NOT _module IN_LIST _modules)
      message(FATAL_ERROR "${table}: the test-only module ${_module} has no line of its own")
    endif()
  endforeach()
  set(LESSONARY_${R_PREFIX}TEST_ONLY_MODULES ${_test_only_modules} PARENT_SCOPE)
endfunction()

# lessonary_platform_layer_target(<layer> <out>): the library of a platform
# layer, "lessonarykit/vsm" -> pf_lessonarykit_vsm.
function(lessonary_platform_layer_target layer out)
  string(REPLACE "/" "_" _target "pf_${layer}")
  set(${out} ${_target} PARENT_SCOPE)
endfunction()
