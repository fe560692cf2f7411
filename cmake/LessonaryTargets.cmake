# Helpers that keep each directory's CMakeLists.txt to a few lines.
# Sources are picked up by glob so that adding a file never means editing a
# shared list; CONFIGURE_DEPENDS re-globs on every build.

# lessonary_sources(<out-var> <dir>): every .cpp directly in <dir>.
function(lessonary_sources out dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# lessonary_test(<name> DIR <dir> LIBS <libs...>): one GoogleTest binary made of
# <dir>/tests/*_test.cpp, registered with CTest test by test.
function(lessonary_test name)
  cmake_parse_arguments(T "" "DIR" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${T_DIR}/tests/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  # pf_testing first: it holds main() and needs symbols of the libraries after it.
  target_link_libraries(${name} PRIVATE pf_testing ${T_LIBS} GTest::gmock GTest::gtest)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LESSONARY_LOG_LEVEL=error")
endfunction()
