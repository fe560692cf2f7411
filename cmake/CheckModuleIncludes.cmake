# The include check: run as `cmake -DROOT=<source dir> -P CheckModuleIncludes.cmake`.
# Fails when an include crosses a module boundary the wrong way:
#  - nothing under platform/ includes MentorixKit/;
#  - a file under MentorixKit/<module>/ includes only its own module and the
#    modules MentorixKit/modules.txt declares for it;
#  - it includes only the platform layers the table declares for its module;
#    a test or fuzz file (under tests/ or fuzz/) also those of the modules its
#    module may include and the test-only layers, since tests link the whole
#    library;
#  - only tests include a layer's test-only folders (testkit/, testing/);
#  - only tests include a test-only module (MentorixKit/testing/, the shared
#    fixtures); the test-only module itself is test code throughout, so it may
#    include every module and layer it declares, the test-only ones too;
#  - a declared platform layer exists.
#  - every folder under MentorixKit/ is a declared module.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "Pass -DROOT=<source dir>")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/LessonaryModules.cmake)
lessonary_read_modules(${ROOT}/MentorixKit/modules.txt MODULES)

set(_failures)
# _check_includes(<file> <tree> <allowed-list-var> <what>): every include of
# <tree>/ ("MentorixKit" or "platform") in <file> names an allowed module or
# layer. A module is the first folder under MentorixKit/; a platform layer
# the deepest folder under platform/ on the path that has a CMakeLists.txt of
# its own ("lessonarykit/vsm"), else the first ("lessonarykit" for
# "platform/lessonarykit/keychain/LSKKeychain.h").
macro(_check_includes file tree allowed what)
  file(STRINGS ${file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${tree}/")
  foreach(_include IN LISTS _includes)
    string(REGEX MATCH "${tree}/([A-Za-z_]+)/(([A-Za-z_]+)/)?" _ "${_include}")
    set(_target ${CMAKE_MATCH_1})
    if("${tree}" STREQUAL "platform" AND CMAKE_MATCH_3
       AND EXISTS ${ROOT}/platform/${CMAKE_MATCH_1}/${CMAKE_MATCH_3}/CMakeLists.txt)
      set(_target ${CMAKE_MATCH_1}/${CMAKE_MATCH_3})
    endif()
    if(NOT _target IN_LIST ${allowed})
      file(RELATIVE_PATH _rel ${ROOT} ${file})
      string(STRIP "${_include}" _include)
      list(APPEND _failures "${_rel}: ${_include} (${what})")
    endif()
  endforeach()
endmacro()

set(_none)
file(GLOB_RECURSE _platform_files ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
foreach(_file IN LISTS _platform_files)
  _check_includes(${_file} MentorixKit _none "platform never includes MentorixKit")
endforeach()

file(GLOB _folders LIST_DIRECTORIES true ${ROOT}/MentorixKit/*)
foreach(_folder IN LISTS _folders)
  get_filename_component(_name ${_folder} NAME)
  if(IS_DIRECTORY ${_folder} AND NOT _name IN_LIST MODULES)
    list(APPEND _failures "MentorixKit/${_name}/: not a module of MentorixKit/modules.txt")
  endif()
endforeach()

foreach(_module IN LISTS MODULES)
  set(_allowed ${_module} ${LESSONARY_MODULE_DEPS_${_module}})
  # A module's tests may also include the test-only modules.
  set(_test_allowed ${_allowed} ${LESSONARY_TEST_ONLY_MODULES})
  list(REMOVE_DUPLICATES _test_allowed)
  set(_test_only_module FALSE)
  if(_module IN_LIST LESSONARY_TEST_ONLY_MODULES)
    set(_test_only_module TRUE)
  endif()
  list(JOIN _allowed ", " _allowed_text)
  set(_layers ${LESSONARY_MODULE_PLATFORM_${_module}})
  foreach(_layer IN LISTS _layers)
    if(NOT IS_DIRECTORY ${ROOT}/platform/${_layer})
      list(APPEND _failures "MentorixKit/modules.txt: ${_module} declares platform/${_layer}, which does not exist")
    endif()
  endforeach()
  set(_test_layers ${_layers} ${LESSONARY_TEST_ONLY_LAYERS})
  foreach(_dep IN LISTS LESSONARY_MODULE_DEPS_${_module})
    list(APPEND _test_layers ${LESSONARY_MODULE_PLATFORM_${_dep}})
  endforeach()
  list(REMOVE_DUPLICATES _test_layers)
  list(JOIN _layers ", " _layers_text)
  file(GLOB_RECURSE _files ${ROOT}/MentorixKit/${_module}/*.h ${ROOT}/MentorixKit/${_module}/*.cpp)
  foreach(_file IN LISTS _files)
    if(_test_only_module OR _file MATCHES "/MentorixKit/${_module}/(.*/)?(tests|fuzz)/")
      _check_includes(${_file} MentorixKit _test_allowed "tests of ${_module} may include ${_allowed_text} and the test-only modules")
      _check_includes(${_file} platform _test_layers "tests of ${_module} may include the layers of ${_module}, of the modules it may include and the test-only ones")
    else()
      _check_includes(${_file} MentorixKit _allowed "${_module} may include ${_allowed_text}")
      _check_includes(${_file} platform _layers "${_module} may include platform/ ${_layers_text}")
      file(STRINGS ${_file} _test_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/.*/(testkit|testing)/")
      foreach(_include IN LISTS _test_includes)
        file(RELATIVE_PATH _rel ${ROOT} ${_file})
        string(STRIP "${_include}" _include)
        list(APPEND _failures "${_rel}: ${_include} (test-only, for tests alone)")
      endforeach()
    endif()
  endforeach()
endforeach()

if(_failures)
  list(LENGTH _failures _count)
  list(JOIN _failures "\n  " _text)
  message(FATAL_ERROR "${_count} include(s) cross a module boundary the wrong way:\n  ${_text}")
endif()
message(STATUS "Module boundaries hold")
