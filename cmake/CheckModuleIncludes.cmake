# The include check: run as `cmake -DROOT=<source dir> -P CheckModuleIncludes.cmake`.
# Fails when an include crosses a module boundary the wrong way:
#  - nothing under platform/ includes MentorixKit/;
#  - a file under MentorixKit/<module>/ includes only its own module and the
#    modules MentorixKit/modules.txt declares for it;
#  - every folder under MentorixKit/ is a declared module.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "Pass -DROOT=<source dir>")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/LessonaryModules.cmake)
lessonary_read_modules(${ROOT}/MentorixKit/modules.txt MODULES)

set(_failures)
macro(_check_file file allowed what)
  file(STRINGS ${file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]MentorixKit/")
  foreach(_include IN LISTS _includes)
    string(REGEX MATCH "MentorixKit/([A-Za-z_]+)/" _ "${_include}")
    set(_target ${CMAKE_MATCH_1})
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
  _check_file(${_file} _none "platform never includes MentorixKit")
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
  list(JOIN _allowed ", " _allowed_text)
  file(GLOB_RECURSE _files ${ROOT}/MentorixKit/${_module}/*.h ${ROOT}/MentorixKit/${_module}/*.cpp)
  foreach(_file IN LISTS _files)
    _check_file(${_file} _allowed "${_module} may include ${_allowed_text}")
  endforeach()
endforeach()

if(_failures)
  list(LENGTH _failures _count)
  list(JOIN _failures "\n  " _text)
  message(FATAL_ERROR "${_count} include(s) cross a module boundary the wrong way:\n  ${_text}")
endif()
message(STATUS "Module boundaries hold")
