# The check that each file compiles with only its own includes: run as
#   cmake -DROOT=<source dir> -DBUILD=<build dir> [-DFILES=all|changed|<file>...]
#         [-DCOMMITS=50] [-DJOBS=N] [-DSOURCES_ONLY=ON] -P CheckCompilesAlone.cmake
# Compiles each project header and source alone (syntax only) with the
# build's compiler and flags, and fails naming every file that does not
# compile: a file that leans on what its includer, or the file before it in
# a unity batch, happened to include breaks as soon as the batches change
# (another batch size, a file added to the target), and the build's large
# unity units hide that. Warnings are errors as in the build, so a build
# whose compiler has the tests compiled nowhere else (GCC's) sees their
# warnings too.
#
# A source takes the flags of the unit that compiles it in the build (its
# target's include folders, definitions, warnings and language level); a
# source no unit compiles (a fuzz target in a build without fuzzing) is
# skipped. A header takes every unit's flags. Either way without the output,
# the shared libraries' export marks and the precompiled standard headers.
#
# FILES=all checks every file of the tree (a few hours of one core);
# FILES=changed, the default, those that the last COMMITS commits and the
# uncommitted changes touched, which is what CI runs; anything else is a
# list of files (paths from ROOT) to check.
cmake_minimum_required(VERSION 3.25)
foreach(_var ROOT BUILD)
  if(NOT ${_var})
    message(FATAL_ERROR "Pass -D${_var}=<dir>")
  endif()
endforeach()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
get_filename_component(BUILD "${BUILD}" ABSOLUTE)
if(NOT FILES)
  set(FILES changed)
endif()
if(NOT COMMITS)
  set(COMMITS 50)
endif()
if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()

# The files: project code only, not the small trees the include check
# itself is tested on (cmake/tests), nor anything in a build folder.
function(_project_files out)
  set(_kept)
  foreach(_file ${ARGN})
    if(_file MATCHES "\\.(h|hpp|cpp)$" AND NOT _file MATCHES "^(cmake|build[^/]*)/" AND EXISTS "${ROOT}/${_file}")
      list(APPEND _kept ${_file})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _kept)
  list(SORT _kept)
  set(${out} ${_kept} PARENT_SCOPE)
endfunction()

find_program(GIT git)
if(FILES STREQUAL "all" OR FILES STREQUAL "changed")
  set(_listing)
  if(GIT AND EXISTS "${ROOT}/.git")
    if(FILES STREQUAL "all")
      execute_process(COMMAND ${GIT} -C ${ROOT} ls-files OUTPUT_VARIABLE _listing RESULT_VARIABLE _git)
    else()
      # A shallow clone has fewer commits: all it has is checked.
      execute_process(COMMAND ${GIT} -C ${ROOT} log -${COMMITS} --name-only --format= OUTPUT_VARIABLE _logged
                      RESULT_VARIABLE _git)
      execute_process(COMMAND ${GIT} -C ${ROOT} diff --name-only HEAD OUTPUT_VARIABLE _pending)
      set(_listing "${_logged}\n${_pending}")
    endif()
    if(NOT _git EQUAL 0)
      message(FATAL_ERROR "git could not list the files of ${ROOT}")
    endif()
    string(REGEX REPLACE "\n+" ";" _listing "${_listing}")
  else()
    # No history to go by: every file.
    file(GLOB_RECURSE _listing RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.hpp ${ROOT}/*.cpp)
  endif()
  _project_files(_files ${_listing})
else()
  _project_files(_files ${FILES})
endif()
# SOURCES_ONLY=ON leaves the headers to another run: a header alone
# instantiates nothing, so a second compiler learns from it only what the
# first one did (CI's GCC run, which is there for the warnings of GCC).
if(SOURCES_ONLY)
  list(FILTER _files INCLUDE REGEX "\\.cpp$")
endif()
list(LENGTH _files _count)
if(_count EQUAL 0)
  message(STATUS "No file to check")
  return()
endif()

# _unit_flags(<out-var> <command>): a unit's compile command as flags for a
# syntax-only compile of another file, less the output, the source, the
# depfiles, the export marks and the precompiled headers.
function(_unit_flags out command)
  separate_arguments(_args UNIX_COMMAND "${command}")
  list(POP_FRONT _args _program)
  set(_flags)
  set(_skip_next OFF)
  set(_pending_isystem OFF)
  set(_pending_xclang OFF)
  set(_skip_xclang 0)
  foreach(_arg ${_args})
    if(_pending_xclang)
      # The precompiled standard headers a unit reuses (clang passes them
      # through -Xclang): a file checked alone must include what it uses.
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
  set(${out} ${_program} ${_flags} PARENT_SCOPE)
endfunction()

# Each unit's flags in a response file of its own; each source it compiles
# (itself, or each file a unity batch includes) mapped to that file. Every
# unit's flags together serve the headers.
set(_work ${BUILD}/compiles_alone)
file(REMOVE_RECURSE ${_work})
file(MAKE_DIRECTORY ${_work})
file(READ ${BUILD}/compile_commands.json _commands)
string(JSON _units LENGTH "${_commands}")
math(EXPR _last "${_units} - 1")
set(_compiler)
set(_all_flags)
foreach(_i RANGE ${_last})
  string(JSON _command GET "${_commands}" ${_i} command)
  string(JSON _source GET "${_commands}" ${_i} file)
  if(_command MATCHES " -o [^ ]*/lessonary_pch_[0-9a-f]+\\.dir/" OR NOT _source MATCHES "\\.(cpp|cxx)$")
    # The hosts of the precompiled headers and the units that make them; C.
    continue()
  endif()
  _unit_flags(_flags "${_command}")
  list(POP_FRONT _flags _program)
  if(NOT _compiler)
    set(_compiler ${_program})
  endif()
  list(APPEND _all_flags ${_flags})
  string(REPLACE ";" "\n" _text "${_flags}")
  file(WRITE ${_work}/unit_${_i}.rsp "${_text}\n-fsyntax-only\n")
  set(_compiled)
  if(_source MATCHES "/Unity/unity_[^/]*\\.cxx$")
    file(STRINGS ${_source} _included REGEX "^#include \"")
    foreach(_line ${_included})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*$" "\\1" _path "${_line}")
      list(APPEND _compiled ${_path})
    endforeach()
  else()
    set(_compiled ${_source})
  endif()
  foreach(_path ${_compiled})
    file(RELATIVE_PATH _relative ${ROOT} ${_path})
    string(MAKE_C_IDENTIFIER "${_relative}" _key)
    set(_unit_of_${_key} "${_program} ${_work}/unit_${_i}.rsp")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _all_flags)
# Headers: a unit the compiler reads from standard input, so that the header
# is included as every includer includes it.
string(REPLACE ";" "\n" _text "${_all_flags}")
file(WRITE ${_work}/headers.rsp "${_text}\n-fsyntax-only\n-x\nc++\n")

# One line per file: header or source, the compiler, the response file, the
# file, the folder it is included from, the folder for its output.
set(_lines)
set(_checked 0)
set(_skipped 0)
foreach(_file ${_files})
  if(_file MATCHES "\\.cpp$")
    string(MAKE_C_IDENTIFIER "${_file}" _key)
    if(NOT DEFINED _unit_of_${_key})
      math(EXPR _skipped "${_skipped} + 1")
      continue()
    endif()
    string(APPEND _lines "source ${_unit_of_${_key}} ${_file} ${ROOT} ${_work}\n")
  else()
    string(APPEND _lines "header ${_compiler} ${_work}/headers.rsp ${_file} ${ROOT} ${_work}\n")
  endif()
  math(EXPR _checked "${_checked} + 1")
endforeach()
file(WRITE ${_work}/files.txt "${_lines}")
if(_checked EQUAL 0)
  message(STATUS "No file to check (${_skipped} source(s) this build does not compile)")
  return()
endif()

message(STATUS "Checking that ${_checked} file(s) compile alone (${JOBS} jobs; ${_skipped} source(s) this build "
               "does not compile skipped)")
# Every file is tried, so one run names every file that fails; the
# compilers' messages go straight to the output, one file's after another.
file(WRITE ${_work}/failed.txt "")
execute_process(
  COMMAND xargs -P ${JOBS} -L 1 sh -c
          "out=\"$6/$$.out\"; if [ \"$1\" = header ]; then printf '#include \"%s\"\\n' \"$4\" | \"$2\" @\"$3\" -I\"$5\" -; else \"$2\" @\"$3\" \"$4\"; fi >\"$out\" 2>&1 || { cat \"$out\"; echo \"== $4 does not compile on its own\"; echo \"$4\" >>\"$6/failed.txt\"; }; rm -f \"$out\""
          sh
  INPUT_FILE ${_work}/files.txt
  WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE _result)
file(STRINGS ${_work}/failed.txt _failed)
list(LENGTH _failed _failures)
if(_failures GREATER 0 OR NOT _result EQUAL 0)
  list(SORT _failed)
  list(JOIN _failed "\n  " _names)
  message(FATAL_ERROR "${_failures} of ${_checked} file(s) do not compile on their own:\n  ${_names}")
endif()
message(STATUS "${_checked} file(s) compile on their own")
