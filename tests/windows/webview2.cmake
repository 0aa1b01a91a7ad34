# The Windows tests of the web view and the toasts: included from tests/CMakeLists.txt in the
# Windows build. They run under Wine.

# The stand-in runtime, where a version folder of the runtime keeps its engine library; the host
# test finds it beside itself through the runtime's folder override.
set(cvn_standin_folder ${CMAKE_BINARY_DIR}/tests/windows/runtime-standin/143.0.3650.58/EBWebView/x64)
add_library(cvn_runtime_standin SHARED ${CMAKE_CURRENT_LIST_DIR}/standins/runtime_standin.cpp)
set_target_properties(cvn_runtime_standin PROPERTIES OUTPUT_NAME EmbeddedBrowserWebView PREFIX ""
                      RUNTIME_OUTPUT_DIRECTORY ${cvn_standin_folder} LIBRARY_OUTPUT_DIRECTORY ${cvn_standin_folder})
target_include_directories(cvn_runtime_standin SYSTEM PRIVATE ${CMAKE_SOURCE_DIR}/third_party/webview2
                                                               ${CMAKE_SOURCE_DIR}/src/backend/windows/sdk_support)
target_compile_options(cvn_runtime_standin PRIVATE -Wno-unknown-pragmas -Wno-non-virtual-dtor -Wno-cast-function-type)
target_link_options(cvn_runtime_standin PRIVATE -static -Wl,--allow-multiple-definition)
target_link_libraries(cvn_runtime_standin PRIVATE ole32 uuid shlwapi)

# The stand-in toast and XML classes, which the toast test registers for the system's class names.
set(cvn_toast_standin_folder ${CMAKE_BINARY_DIR}/tests/windows/toast-standin)
add_library(cvn_toast_standin SHARED ${CMAKE_CURRENT_LIST_DIR}/standins/toast_standin.cpp)
set_target_properties(cvn_toast_standin PROPERTIES OUTPUT_NAME toasts PREFIX "" RUNTIME_OUTPUT_DIRECTORY
                      ${cvn_toast_standin_folder} LIBRARY_OUTPUT_DIRECTORY ${cvn_toast_standin_folder})
target_include_directories(cvn_toast_standin PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(cvn_toast_standin PRIVATE -Wno-non-virtual-dtor)
# As the toolchain does for programs: GCC 12 at C++23 and the static libstdc++ both define type_info::operator==.
target_link_options(cvn_toast_standin PRIVATE -static -Wl,--allow-multiple-definition)
target_link_libraries(cvn_toast_standin PRIVATE runtimeobject ole32 uuid)

add_executable(cvn_webview2_tests ${CMAKE_CURRENT_LIST_DIR}/toast_interfaces_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/runtime_loader_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/toast_notifier_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/webview2_view_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/drop_target_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/dropped_files_test.cpp)
set_target_properties(cvn_webview2_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/windows)
target_link_libraries(cvn_webview2_tests PRIVATE cvn_backend_windows GTest::gtest GTest::gtest_main)
target_include_directories(cvn_webview2_tests PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_dependencies(cvn_webview2_tests cvn_runtime_standin cvn_toast_standin)
# Windows need a display: the test runs under Wine on a server of its own.
find_program(CVN_XVFB_RUN xvfb-run REQUIRED)
add_test(NAME cvn_webview2_tests COMMAND ${CVN_XVFB_RUN} -a ${CMAKE_CROSSCOMPILING_EMULATOR}
                                         $<TARGET_FILE:cvn_webview2_tests> --gtest_brief=1)
set_tests_properties(cvn_webview2_tests PROPERTIES TIMEOUT 300 LABELS unit ENVIRONMENT "${CVN_WINE_ENVIRONMENT}"
                     FAIL_REGULAR_EXPRESSION "wine: Unhandled")
if(TEST windows.wine_prefix)
  set_tests_properties(cvn_webview2_tests PROPERTIES FIXTURES_REQUIRED wine)
endif()

# What the programs import: only DLLs every Windows 10 has. The program of the backend is checked
# when the build has it; the check itself must refuse a compiler runtime DLL's own imports. The
# interpreter by path: as a target, the test would be run through the Windows emulator.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(cvn_import_checked $<TARGET_FILE:cvn_webview2_tests> $<TARGET_FILE:cvn_runtime_standin>
                       $<TARGET_FILE:cvn_toast_standin>)
if(TARGET corvinelle-mail-program)
  get_target_property(cvn_program_left_out corvinelle-mail-program EXCLUDE_FROM_ALL)
  if(NOT cvn_program_left_out)
    list(APPEND cvn_import_checked $<TARGET_FILE:corvinelle-mail-program>)
  endif()
endif()
add_test(NAME windows.import_table COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/import_table_check.py
                                           ${cvn_import_checked})
set_tests_properties(windows.import_table PROPERTIES TIMEOUT 60 LABELS unit)
find_file(CVN_MINGW_LIBSTDCXX_DLL libstdc++-6.dll PATHS /usr/lib/gcc/x86_64-w64-mingw32 PATH_SUFFIXES 12-posix
          NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(CVN_MINGW_LIBSTDCXX_DLL)
  add_test(NAME windows.import_table_refuses_runtime_dlls
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/import_table_check.py ${CVN_MINGW_LIBSTDCXX_DLL})
  set_tests_properties(windows.import_table_refuses_runtime_dlls PROPERTIES TIMEOUT 60 LABELS unit WILL_FAIL TRUE)
endif()

# Raises a stand-in's events from outside the program, for the program's own tests under Wine
# (test_web_view.py and test_notifications.py, run by the Windows end-to-end tests when they are
# built): they find the stand-ins and this sender through the variables below.
add_executable(cvn_standin_send ${CMAKE_CURRENT_LIST_DIR}/standins/standin_send.cpp)
target_link_options(cvn_standin_send PRIVATE -static)
add_dependencies(cvn_standin_send cvn_runtime_standin)
# Every test of the program runs it on the stand-in runtime and shows its toasts through the
# stand-in toast classes (there are no others under Wine).
foreach(name IN LISTS wine_test_names)
  set_property(TEST windows.e2e.${name} APPEND PROPERTY ENVIRONMENT
               "CVN_RUNTIME_STANDIN=${CMAKE_BINARY_DIR}/tests/windows/runtime-standin/143.0.3650.58"
               "CVN_STANDIN_SEND=$<TARGET_FILE:cvn_standin_send>"
               "CVN_TOAST_STANDIN=$<TARGET_FILE:cvn_toast_standin>")
endforeach()
