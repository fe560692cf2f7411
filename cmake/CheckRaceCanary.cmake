# Run as `cmake -DCXX=<clang++ or g++> -DSOURCE=<canary.cpp> -DSUPPRESSIONS=<tsan.supp>
#              -DWORK=<folder> -P CheckRaceCanary.cmake`: builds the race canary
# (cmake/tests/race_canary) with the thread sanitizer, whatever the build it
# runs in, runs it with the suppressions the thread-sanitizer runs use, and
# fails unless the sanitizer reports its race. So every run of the checks,
# not only the thread-sanitizer build, fails on a suppression that would hide
# a race of our code on a thread GLib made.
cmake_minimum_required(VERSION 3.25)
foreach(_var CXX SOURCE SUPPRESSIONS WORK)
  if(NOT ${_var})
    message(FATAL_ERROR "Pass -D${_var}=...")
  endif()
endforeach()
find_program(PKG_CONFIG pkg-config REQUIRED)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs glib-2.0 OUTPUT_VARIABLE _glib OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "pkg-config knows no glib-2.0")
endif()
separate_arguments(_glib UNIX_COMMAND "${_glib}")
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CXX} -fsanitize=thread -g -O1 ${SOURCE} ${_glib} -o ${WORK}/race_canary
                RESULT_VARIABLE _result ERROR_VARIABLE _errors)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "The race canary did not build:\n${_errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TSAN_OPTIONS=halt_on_error=1:suppressions=${SUPPRESSIONS}"
                        ${WORK}/race_canary
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _err MATCHES "ThreadSanitizer: data race" OR NOT _err MATCHES "writeFromGLibThread")
  message(FATAL_ERROR "The thread sanitizer did not report the canary's race with ${SUPPRESSIONS}: a line there "
                      "hides races of our code on GLib's threads.\n${_out}${_err}")
endif()
message(STATUS "The canary's race across a GLib thread is reported with ${SUPPRESSIONS}")
