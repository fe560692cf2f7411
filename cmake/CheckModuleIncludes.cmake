# The include check: run as `cmake -DROOT=<source dir> -P CheckModuleIncludes.cmake`.
# Fails when an include crosses a module boundary the wrong way:
#  - nothing under platform/ includes MentorixKit/, LessonaryViewModelKit/ or
#    app/; nothing under MentorixKit/ includes LessonaryViewModelKit/ or app/;
#  - a file under MentorixKit/<module>/ or LessonaryViewModelKit/<module>/
#    includes only its own module and the modules its library's modules.txt
#    declares for it; a view-model file may include any MentorixKit module;
#  - it includes only the platform layers the table declares for its module;
#    a test or fuzz file (under tests/ or fuzz/) also those of the modules its
#    module may include and the test-only layers, since tests link the whole
#    library;
#  - only tests include a layer's test-only folders (testkit/, testing/),
#    MentorixKit's tests and fuzz folders, a test-only module (MentorixKit/
#    testing/, the shared fixtures) or the stand-in app (app/); a test-only
#    module is test code throughout, so it may include every module and layer
#    it declares, the test-only ones too;
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "Pass -DROOT=<source dir>")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/LessonaryModules.cmake)
lessonary_read_modules(${ROOT}/MentorixKit/modules.txt MXK_MODULES PREFIX MXK_)
set(MXK_SHIPPED_MODULES ${MXK_MODULES})
if(LESSONARY_MXK_TEST_ONLY_MODULES)
  list(REMOVE_ITEM MXK_SHIPPED_MODULES ${LESSONARY_MXK_TEST_ONLY_MODULES})
endif()
set(LVM_MODULES)
if(EXISTS ${ROOT}/LessonaryViewModelKit/modules.txt)
  lessonary_read_modules(${ROOT}/LessonaryViewModelKit/modules.txt LVM_MODULES PREFIX LVM_)
endif()

set(_failures)
# _check_includes(<file> <tree> <allowed-list-var> <what>): every include of
# <tree>/ ("MentorixKit", "LessonaryViewModelKit", "platform" or "app") in
# <file> names an allowed module or layer. A module is the first folder under
# its library's folder; a platform layer the deepest folder under platform/ on
# the path that has a CMakeLists.txt of its own ("lessonarykit/vsm"), else the
# first ("lessonarykit" for "platform/lessonarykit/keychain/LSKKeychain.h").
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

# _check_test_only(<file> <regex> <what>): no include of <file> matches the
# regex of test-only code.
macro(_check_test_only file regex what)
  file(STRINGS ${file} _test_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${regex})")
  foreach(_include IN LISTS _test_includes)
    file(RELATIVE_PATH _rel ${ROOT} ${file})
    string(STRIP "${_include}" _include)
    list(APPEND _failures "${_rel}: ${_include} (${what})")
  endforeach()
endmacro()

set(_none)
file(GLOB_RECURSE _platform_files ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
foreach(_file IN LISTS _platform_files)
  _check_includes(${_file} MentorixKit _none "platform never includes MentorixKit")
  _check_includes(${_file} LessonaryViewModelKit _none "platform never includes LessonaryViewModelKit")
  _check_includes(${_file} app _none "platform never includes the stand-in app")
endforeach()

# _check_library(<library folder> <prefix> <modules-var>): the module rules of
# one library's table.
macro(_check_library library prefix modules)
  file(GLOB _folders LIST_DIRECTORIES true ${ROOT}/${library}/*)
  foreach(_folder IN LISTS _folders)
    get_filename_component(_name ${_folder} NAME)
    # A folder of data alone (the bundle's drawings) is no module.
    file(GLOB_RECURSE _sources ${_folder}/*.h ${_folder}/*.cpp)
    if(IS_DIRECTORY ${_folder} AND _sources AND NOT _name IN_LIST ${modules})
      list(APPEND _failures "${library}/${_name}/: not a module of ${library}/modules.txt")
    endif()
  endforeach()

  foreach(_module IN LISTS ${modules})
    set(_allowed ${_module} ${LESSONARY_MODULE_DEPS_${prefix}${_module}})
    # A module's tests may also include the test-only modules.
    set(_test_allowed ${_allowed} ${LESSONARY_${prefix}TEST_ONLY_MODULES})
    list(REMOVE_DUPLICATES _test_allowed)
    set(_test_only_module FALSE)
    if(_module IN_LIST LESSONARY_${prefix}TEST_ONLY_MODULES)
      set(_test_only_module TRUE)
    endif()
    list(JOIN _allowed ", " _allowed_text)
    set(_layers ${LESSONARY_MODULE_PLATFORM_${prefix}${_module}})
    foreach(_layer IN LISTS _layers)
      if(NOT IS_DIRECTORY ${ROOT}/platform/${_layer})
        list(APPEND _failures "${library}/modules.txt: ${_module} declares platform/${_layer}, which does not exist")
      endif()
    endforeach()
    set(_test_layers ${_layers} ${LESSONARY_${prefix}TEST_ONLY_LAYERS})
    foreach(_dep IN LISTS LESSONARY_MODULE_DEPS_${prefix}${_module})
      list(APPEND _test_layers ${LESSONARY_MODULE_PLATFORM_${prefix}${_dep}})
    endforeach()
    list(REMOVE_DUPLICATES _test_layers)
    list(JOIN _layers ", " _layers_text)
    file(GLOB_RECURSE _files ${ROOT}/${library}/${_module}/*.h ${ROOT}/${library}/${_module}/*.cpp)
    foreach(_file IN LISTS _files)
      if("${library}" STREQUAL "MentorixKit")
        _check_includes(${_file} LessonaryViewModelKit _none "MentorixKit never includes LessonaryViewModelKit")
        _check_includes(${_file} app _none "MentorixKit never includes the stand-in app")
      endif()
      if(_test_only_module OR _file MATCHES "/${library}/${_module}/(.*/)?(tests|fuzz)/")
        _check_includes(${_file} ${library} _test_allowed "tests of ${_module} may include ${_allowed_text} and the test-only modules")
        if(NOT "${library}" STREQUAL "MentorixKit")
          _check_includes(${_file} MentorixKit MXK_MODULES "tests of a view-model module may include MentorixKit's modules")
        endif()
        _check_includes(${_file} platform _test_layers "tests of ${_module} may include the layers of ${_module}, of the modules it may include and the test-only ones")
      else()
        _check_includes(${_file} ${library} _allowed "${_module} may include ${_allowed_text}")
        if(NOT "${library}" STREQUAL "MentorixKit")
          _check_includes(${_file} MentorixKit MXK_SHIPPED_MODULES "a view-model module may include MentorixKit's shipped modules")
        endif()
        _check_includes(${_file} platform _layers "${_module} may include platform/ ${_layers_text}")
        _check_test_only(${_file} "platform/.*/(testkit|testing)/" "test-only, for tests alone")
        _check_test_only(${_file} "MentorixKit/[A-Za-z_]+/(.*/)?(tests|fuzz)/" "MentorixKit's tests, for tests alone")
        _check_test_only(${_file} "app/" "the stand-in app, for tests alone")
      endif()
    endforeach()
  endforeach()
endmacro()

_check_library(MentorixKit MXK_ MXK_MODULES)
if(EXISTS ${ROOT}/LessonaryViewModelKit/modules.txt)
  _check_library(LessonaryViewModelKit LVM_ LVM_MODULES)
endif()

if(_failures)
  list(LENGTH _failures _count)
  list(JOIN _failures "\n  " _text)
  message(FATAL_ERROR "${_count} include(s) cross a module boundary the wrong way:\n  ${_text}")
endif()
message(STATUS "Module boundaries hold")
