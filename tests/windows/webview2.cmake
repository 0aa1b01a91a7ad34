# The Windows tests of the web view and the toasts: included from tests/CMakeLists.txt in the
# Windows build. They run under Wine.
add_executable(cvn_webview2_tests ${CMAKE_CURRENT_LIST_DIR}/toast_interfaces_test.cpp)
target_link_libraries(cvn_webview2_tests PRIVATE cvn_webview2 GTest::gtest GTest::gtest_main)
target_include_directories(cvn_webview2_tests PRIVATE ${CMAKE_SOURCE_DIR}/src)
if(COMMAND cvn_add_wine_test)
  cvn_add_wine_test(cvn_webview2_tests)
else()
  add_test(NAME cvn_webview2_tests COMMAND cvn_webview2_tests --gtest_brief=1)
  set_tests_properties(cvn_webview2_tests PROPERTIES TIMEOUT 300 LABELS unit)
endif()
