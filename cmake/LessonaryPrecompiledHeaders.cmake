# Precompiled standard headers, shared by the whole tree.
#
# Each target is a single unity unit, so each one parsed the standard
# library (and each test binary gtest and gmock) again: most of a fuzz
# target's compile, and a large part of every other unit's. A few small host
# targets precompile those headers once per set of code-generation flags, and
# every other target reuses the host its flags match (the compiler refuses a
# precompiled header built with another optimisation level or another
# position-independence). Only third-party headers that do not change
# between builds go in; the project's own headers never do, so a header that
# leans on what its includer happened to include is still caught by the
# header check, which compiles without them.
#
# LESSONARY_PCH=OFF builds without them. Clang's builds (the instrumented
# one CI runs among them) use them by default; GCC's do not, as its
# precompiled headers have not been tried on this tree yet.
set(_lessonary_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_lessonary_pch_default ON)
endif()
option(LESSONARY_PCH "Reuse precompiled standard headers across targets" ${_lessonary_pch_default})

# The compiler also refuses a precompiled header made without -pthread in a
# unit compiled with it, which the targets that link the thread library
# get: every unit is compiled with it.
if(LESSONARY_PCH)
  add_compile_options(-pthread)
endif()

# ccache takes a unit that reuses a precompiled header only when told that
# the header's definitions and time stamps may be trusted; clang's
# precompiled headers then carry no time stamp of their own.
if(LESSONARY_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  set(CMAKE_CXX_COMPILER_LAUNCHER
      env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# The standard headers most files of the tree include.
set(LESSONARY_PCH_STANDARD_HEADERS
    <algorithm> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <deque> <filesystem>
    <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <string_view> <thread> <tuple> <unordered_map> <unordered_set> <utility> <variant> <vector>)

# _lessonary_pch_host(<out-var> <kind> <options> <testing>): the host for
# targets of <kind> (EXECUTABLE or a library) compiled with <options> (their
# COMPILE_OPTIONS), made on first use; <testing> adds gtest and gmock.
function(_lessonary_pch_host out kind options testing)
  string(SHA1 _key "${kind};${options};${testing}")
  string(SUBSTRING ${_key} 0 8 _key)
  set(_host lessonary_pch_${_key})
  if(NOT TARGET ${_host})
    set(_headers ${LESSONARY_PCH_STANDARD_HEADERS})
    if(testing)
      list(APPEND _headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    set(_cxx_headers)
    foreach(_header ${_headers})
      list(APPEND _cxx_headers "$<$<COMPILE_LANGUAGE:CXX>:${_header}>")
    endforeach()
    set(_source ${CMAKE_BINARY_DIR}/generated/pch/${_host}.cpp)
    if(kind STREQUAL "EXECUTABLE")
      file(CONFIGURE OUTPUT ${_source} CONTENT "// Hosts precompiled headers.\nint main() { return 0; }\n")
      add_executable(${_host} EXCLUDE_FROM_ALL ${_source})
    else()
      file(CONFIGURE OUTPUT ${_source} CONTENT "// Hosts precompiled headers.\n")
      add_library(${_host} STATIC EXCLUDE_FROM_ALL ${_source})
    endif()
    set_property(TARGET ${_host} PROPERTY COMPILE_OPTIONS "${options}")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${_host} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
    target_precompile_headers(${_host} PRIVATE ${_cxx_headers})
    if(testing)
      target_link_libraries(${_host} PRIVATE GTest::gmock GTest::gtest)
    endif()
  endif()
  set(${out} ${_host} PARENT_SCOPE)
endfunction()

# lessonary_reuse_pch_in(<dir>): every library and program defined in <dir>
# and its subfolders reuses the host its kind and options take (the
# compiler refuses a precompiled header made with other code-generation
# flags, so each set of options has a host of its own).
function(lessonary_reuse_pch_in dir)
  if(NOT LESSONARY_PCH)
    return()
  endif()
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    if(_target MATCHES "^lessonary_pch_" OR _type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_options ${_target} COMPILE_OPTIONS)
    if(NOT _options)
      set(_options "")
    endif()
    get_target_property(_libraries ${_target} LINK_LIBRARIES)
    set(_testing OFF)
    if("GTest::gtest" IN_LIST _libraries)
      set(_testing ON)
    endif()
    set(_kind LIBRARY)
    if(_type STREQUAL "EXECUTABLE")
      set(_kind EXECUTABLE)
    endif()
    _lessonary_pch_host(_host ${_kind} "${_options}" ${_testing})
    target_precompile_headers(${_target} REUSE_FROM ${_host})
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_subdir ${_subdirs})
    lessonary_reuse_pch_in(${_subdir})
  endforeach()
endfunction()
