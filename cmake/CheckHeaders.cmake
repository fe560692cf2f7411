# The header check: run as
#   cmake -DROOT=<source dir> -DBUILD=<build dir> [-DHEADERS=all|changed|<file>...]
#         [-DCOMMITS=50] [-DJOBS=N] -P CheckHeaders.cmake
# Compiles each project header alone (a unit that includes only it, syntax
# only) with the build's compiler and flags, and fails on the first header
# that does not compile: a header that leans on what its includer happened
# to include before it breaks whoever includes it first, and the build's
# large unity units hide that.
#
# The flags are every target's (include folders, definitions, warnings,
# language level) taken from the build's compile_commands.json, less the
# output, the source file and the shared libraries' export marks.
#
# HEADERS=all checks every header of the tree (about an hour of one
# core); HEADERS=changed, the default, those that the last COMMITS commits
# and the uncommitted changes touched, which is what CI runs; anything else
# is a list of headers (paths from ROOT) to check.
cmake_minimum_required(VERSION 3.25)
foreach(_var ROOT BUILD)
  if(NOT ${_var})
    message(FATAL_ERROR "Pass -D${_var}=<dir>")
  endif()
endforeach()
if(NOT HEADERS)
  set(HEADERS changed)
endif()
if(NOT COMMITS)
  set(COMMITS 50)
endif()
if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()

# The headers: project code only, not the small trees the include check
# itself is tested on (cmake/tests), nor anything in a build folder.
function(_project_headers out)
  set(_kept)
  foreach(_file ${ARGN})
    if(_file MATCHES "\\.(h|hpp)$" AND NOT _file MATCHES "^(cmake|build[^/]*)/" AND EXISTS "${ROOT}/${_file}")
      list(APPEND _kept ${_file})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _kept)
  list(SORT _kept)
  set(${out} ${_kept} PARENT_SCOPE)
endfunction()

find_program(GIT git)
if(HEADERS STREQUAL "all" OR HEADERS STREQUAL "changed")
  set(_listing)
  if(GIT AND EXISTS "${ROOT}/.git")
    if(HEADERS STREQUAL "all")
      execute_process(COMMAND ${GIT} -C ${ROOT} ls-files OUTPUT_VARIABLE _listing RESULT_VARIABLE _git)
    else()
      # A shallow clone has fewer commits: all it has is checked.
      execute_process(COMMAND ${GIT} -C ${ROOT} log -${COMMITS} --name-only --format= OUTPUT_VARIABLE _logged
                      RESULT_VARIABLE _git)
      execute_process(COMMAND ${GIT} -C ${ROOT} diff --name-only HEAD OUTPUT_VARIABLE _pending)
      set(_listing "${_logged}\n${_pending}")
    endif()
    if(NOT _git EQUAL 0)
      message(FATAL_ERROR "git could not list the headers of ${ROOT}")
    endif()
    string(REGEX REPLACE "\n+" ";" _listing "${_listing}")
  else()
    # No history to go by: every header.
    file(GLOB_RECURSE _listing RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.hpp)
  endif()
  _project_headers(_headers ${_listing})
else()
  _project_headers(_headers ${HEADERS})
endif()
list(LENGTH _headers _count)
if(_count EQUAL 0)
  message(STATUS "No header to check")
  return()
endif()

# The build's flags, the union of every unit's.
file(READ ${BUILD}/compile_commands.json _commands)
string(JSON _units LENGTH "${_commands}")
math(EXPR _last "${_units} - 1")
set(_compiler)
set(_flags)
foreach(_i RANGE ${_last})
  string(JSON _command GET "${_commands}" ${_i} command)
  if(_command MATCHES " -o [^ ]*/lessonary_pch_[0-9a-f]+\\.dir/")
    # The hosts of the precompiled headers and the units that make them.
    continue()
  endif()
  separate_arguments(_args UNIX_COMMAND "${_command}")
  list(POP_FRONT _args _program)
  if(NOT _compiler)
    set(_compiler ${_program})
  endif()
  set(_skip_next OFF)
  set(_pending_isystem OFF)
  set(_pending_xclang OFF)
  set(_skip_xclang 0)
  foreach(_arg ${_args})
    if(_pending_xclang)
      # The precompiled standard headers a unit reuses (clang passes them
      # through -Xclang): a header checked alone must include what it uses.
      set(_pending_xclang OFF)
      if(_skip_xclang GREATER 0)
        math(EXPR _skip_xclang "${_skip_xclang} - 1")
      elseif(_arg STREQUAL "-include-pch" OR _arg STREQUAL "-include")
        set(_skip_xclang 1)
      else()
        list(APPEND _flags "-Xclang ${_arg}")
      endif()
    elseif(_arg STREQUAL "-Xclang")
      set(_pending_xclang ON)
    elseif(_skip_next)
      set(_skip_next OFF)
    elseif(_arg STREQUAL "-include")
      # GCC's way of naming the precompiled headers.
      set(_skip_next ON)
    elseif(_arg STREQUAL "-Winvalid-pch")
      # Goes with GCC's precompiled headers.
    elseif(_pending_isystem)
      list(APPEND _flags "-isystem ${_arg}")
      set(_pending_isystem OFF)
    elseif(_arg STREQUAL "-o" OR _arg STREQUAL "-c" OR _arg STREQUAL "-MF" OR _arg STREQUAL "-MT")
      set(_skip_next ON)
    elseif(_arg STREQUAL "-isystem")
      set(_pending_isystem ON)
    elseif(_arg MATCHES "^-D[A-Za-z_]+_EXPORTS$" OR _arg STREQUAL "-MD" OR NOT _arg MATCHES "^-")
      # A shared library's export mark, depfiles, the source.
    else()
      # Quotes stay quotes in the response file (a built program's path).
      string(REPLACE "\"" "\\\"" _arg "${_arg}")
      list(APPEND _flags "${_arg}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _flags)
# A unit the compiler reads from standard input, so that the header is
# included as every includer includes it.
set(_response ${BUILD}/header_check_flags.rsp)
string(REPLACE ";" "\n" _text "${_flags}")
file(WRITE ${_response} "${_text}\n-fsyntax-only\n-x\nc++\n")
set(_list ${BUILD}/header_check_headers.txt)
string(REPLACE ";" "\n" _text "${_headers}")
file(WRITE ${_list} "${_text}\n")

message(STATUS "Checking that ${_count} header(s) compile alone (${JOBS} jobs)")
# xargs stops starting new compiles once one has failed (the exit code 255).
execute_process(
  COMMAND xargs -P ${JOBS} -I{} sh -c
          "printf '#include \"%s\"\\n' \"$1\" | \"$2\" @\"$3\" -I\"$4\" - 2>&1 || { echo \"== $1 does not compile on its own\"; exit 255; }"
          sh {} ${_compiler} ${_response} ${ROOT}
  INPUT_FILE ${_list}
  WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE _result
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${_output}")
endif()
message(STATUS "${_count} header(s) compile on their own")
