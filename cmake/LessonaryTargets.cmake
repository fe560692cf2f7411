# Helpers that keep each directory's CMakeLists.txt to a few lines.
# Sources are picked up by glob so that adding a file never means editing a
# shared list; CONFIGURE_DEPENDS re-globs on every build.

# lessonary_sources(<out-var> <dir>): every .cpp directly in <dir>.
function(lessonary_sources out dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# lessonary_test(<name> DIR <dir> [LOCK <resource>] LIBS <libs...>): one
# GoogleTest binary made of <dir>/tests/*_test.cpp, registered with CTest test
# by test. Tests holding the same LOCK never run at the same time (tests that
# run whole programs against a time bound).
function(lessonary_test name)
  cmake_parse_arguments(T "" "DIR;LOCK" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${T_DIR}/tests/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  # pf_testing first: it holds main() and needs symbols of the libraries after it.
  target_link_libraries(${name} PRIVATE pf_testing ${T_LIBS} GTest::gmock GTest::gtest)
  set(_properties ENVIRONMENT "LESSONARY_LOG_LEVEL=error")
  if(T_LOCK)
    list(APPEND _properties RESOURCE_LOCK ${T_LOCK})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_properties})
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
    add_executable(${name} EXCLUDE_FROM_ALL ${src})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    add_dependencies(lessonary_fuzz ${name})
    set_property(GLOBAL APPEND PROPERTY LESSONARY_FUZZ_LIST "$<TARGET_FILE:${name}> ${F_DIR}/fuzz/corpus/${name}")
  endforeach()
endfunction()
