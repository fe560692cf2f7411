# Helpers that keep each directory's CMakeLists.txt to a few lines.
# Sources are picked up by glob so that adding a file never means editing a
# shared list; CONFIGURE_DEPENDS re-globs on every build.

# lessonary_sources(<out-var> <dir>): every .cpp directly in <dir>.
function(lessonary_sources out dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# lessonary_test(<name> DIR <dir> [LOCK <resource>] [LONG] LIBS <libs...>
#                [DEPENDS <targets...>] [DEFINITIONS <definitions...>]): one
# GoogleTest binary made of <dir>/tests/*_test.cpp, registered with CTest suite
# by suite (label "gtest") and listed in test_binaries.txt in the build folder,
# which scripts/test runs binary by binary. Tests holding the same LOCK never
# run at the same time under CTest (tests that run whole programs against a
# time bound). LONG puts a binary that runs for long at the head of the list,
# so it starts first and no core waits on it at the end. With
# LESSONARY_TESTS=OFF (the optimised configuration) no test is built.
function(lessonary_test name)
  cmake_parse_arguments(T "LONG" "DIR;LOCK" "LIBS;DEPENDS;DEFINITIONS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${T_DIR}/tests/*_test.cpp)
  if(NOT _tests OR NOT LESSONARY_TESTS)
    return()
  endif()
  if(T_LONG)
    set_property(GLOBAL APPEND PROPERTY LESSONARY_LONG_TEST_LIST "$<TARGET_FILE:${name}>")
  else()
    set_property(GLOBAL APPEND PROPERTY LESSONARY_TEST_LIST "$<TARGET_FILE:${name}>")
  endif()
  add_executable(${name} ${_tests})
  # pf_testing first: it holds main() and needs symbols of the libraries after
  # it; so does the test kit of the foundation (the manual clock).
  target_link_libraries(${name} PRIVATE pf_testing pf_foundation_testkit ${T_LIBS} GTest::gmock GTest::gtest)
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  # The tests' own code carries no fuzzing coverage: only the fuzz programs
  # read it, and they never link test code, while it made a test binary's
  # unit a third dearer to compile and its object half again as large.
  if(LESSONARY_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  # Options for the tests' own code only (scripts/test compiles it at -O0:
  # half the compile time, while the code under test keeps its optimisation).
  if(LESSONARY_TEST_COMPILE_OPTIONS)
    target_compile_options(${name} PRIVATE ${LESSONARY_TEST_COMPILE_OPTIONS})
  endif()
  # One CTest test per test suite, listed after each link
  # (cmake/LessonaryTestSuites.cmake says why not one per test).
  # The list is written after each link, in parallel with the rest of the
  # build; CTest writes it again if it is missing or older than the binary.
  set(_ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(_list_command ${CMAKE_COMMAND}
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
      -D "CTEST_FILE=${_ctest_file}"
      -D "WORKING_DIRECTORY=${CMAKE_BINARY_DIR}"
      -D "TIMEOUT=900"
      -D "RESOURCE_LOCK=${T_LOCK}"
      -P "${PROJECT_SOURCE_DIR}/cmake/LessonaryTestSuites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD COMMAND ${_list_command} BYPRODUCTS "${_ctest_file}" VERBATIM)
  list(JOIN _list_command "\" \"" _quoted)
  file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake" CONTENT
    "if(NOT EXISTS \"${_ctest_file}\" OR \"$<TARGET_FILE:${name}>\" IS_NEWER_THAN \"${_ctest_file}\")
  if(EXISTS \"$<TARGET_FILE:${name}>\")
    execute_process(COMMAND \"${_quoted}\")
  endif()
endif()
if(EXISTS \"${_ctest_file}\")
  include(\"${_ctest_file}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
endfunction()

# lessonary_fuzz_targets(DIR <dir> LIBS <libs...>): with LESSONARY_FUZZ, one
# libFuzzer program per <dir>/fuzz/<name>_fuzz.cpp, seeded from
# <dir>/fuzz/corpus/<name>_fuzz/. Each joins the target `lessonary_fuzz`
# (which builds them and only what they need) and the list
# fuzz_targets.txt in the build folder ("<program> <corpus>" per line), which
# .ci/run reads.
function(lessonary_fuzz_targets)
  if(NOT LESSONARY_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "DIR" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${F_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    add_dependencies(lessonary_fuzz ${name})
    set_property(GLOBAL APPEND PROPERTY LESSONARY_FUZZ_LIST "$<TARGET_FILE:${name}> ${F_DIR}/fuzz/corpus/${name}")
  endforeach()
endfunction()

# lessonary_bind_within(<shared library> ARCHIVES <archives...>): the library,
# made of the archives, binds its own functions, vtables and type information
# at link time, and only the data the archives define is left to the loader
# (cmake/WriteDynamicList.cmake says why that data). A program then starts
# without the loader looking up the thousands of vtables and type information
# each library refers to.
function(lessonary_bind_within target)
  cmake_parse_arguments(B "" "" "ARCHIVES" ${ARGN})
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}.dynamic-list)
  add_custom_command(TARGET ${target} PRE_LINK
                     COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOUTPUT=${_list} "-DARCHIVES=${B_ARCHIVES}"
                             -P ${CMAKE_SOURCE_DIR}/cmake/WriteDynamicList.cmake
                     VERBATIM)
  target_link_options(${target} PRIVATE LINKER:--dynamic-list=${_list})
  add_test(NAME ${target}_binds_within COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DLIST=${_list}
                                                -P ${CMAKE_SOURCE_DIR}/cmake/CheckBoundWithin.cmake)
endfunction()
