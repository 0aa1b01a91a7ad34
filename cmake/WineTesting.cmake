# Tests of the Windows build, run under Wine (the cross-compiling emulator) in a prefix of the
# build's own. Starting Wine costs about a second, so each test program is one test that runs all
# its cases in one process, rather than one process per case.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "The Windows tests run under Wine: install it (scripts/windows-setup) and configure again")
endif()
find_program(CVN_WINESERVER wineserver REQUIRED)

# Fresh for each `scripts/test windows`; made here on first use otherwise.
set(CVN_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix the Windows tests run in")
# No debugging channels, no offer to install Mono or Gecko (nothing here uses .NET or HTML views).
set(CVN_WINE_ENVIRONMENT "WINEPREFIX=${CVN_WINE_PREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")

# The prefix is made once, before any test program starts, so that parallel tests do not race to
# make it; a wineserver kept alive between the programs saves each its start.
add_test(NAME windows.wine_prefix
         COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR} -DWINESERVER=${CVN_WINESERVER}
                 -P ${CMAKE_CURRENT_LIST_DIR}/WinePrefix.cmake)
set_tests_properties(windows.wine_prefix PROPERTIES TIMEOUT 180 LABELS unit FIXTURES_SETUP wine
                     ENVIRONMENT "${CVN_WINE_ENVIRONMENT}")
add_test(NAME windows.wine_stop COMMAND ${CVN_WINESERVER} -k)
set_tests_properties(windows.wine_stop PROPERTIES TIMEOUT 60 LABELS unit FIXTURES_CLEANUP wine
                     ENVIRONMENT "${CVN_WINE_ENVIRONMENT}")

# cvn_add_wine_test(<target> [TIMEOUT seconds]): one test running every case of the program.
function(cvn_add_wine_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  # Wine's debugger reports a crash and then ends the program with status 0.
  set_tests_properties(${target} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS unit FIXTURES_REQUIRED wine
                       ENVIRONMENT "${CVN_WINE_ENVIRONMENT}" FAIL_REGULAR_EXPRESSION "wine: Unhandled")
endfunction()
