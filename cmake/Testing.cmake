# Unit test binaries: GoogleTest, each case registered with CTest and bounded in time.
find_package(GTest REQUIRED)
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  include(WineTesting)
endif()

# cvn_add_unit_test(<target> SOURCES ... LIBS ...)
function(cvn_add_unit_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE CVN_WPT_DIR="${CVN_WPT_DIR}"
                                               CVN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(CMAKE_CROSSCOMPILING)
    cvn_add_wine_test(${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS unit)
  endif()
endfunction()
