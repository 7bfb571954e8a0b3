# Helpers every folder uses, so that each library and its tests are declared the same way.

# stockhand_library(NAME SOURCES a.cpp b.cpp DEPS other_lib ...)
# A static library whose public headers are included as "folder/header.h" from src/.
function(stockhand_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# stockhand_tests(NAME SOURCES a_test.cpp ... DEPS lib ...)
# One GoogleTest binary per library; each test case becomes its own CTest test.
function(stockhand_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT STOCKHAND_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  # A test that hangs (a wait no key ends, a lock never granted) fails after ten minutes
  # instead of holding the whole run up; the longest case takes seconds.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT 600)
endfunction()
