# The Windows backend, included from src/CMakeLists.txt (paths are relative to src/): Win32, the
# shell and the common controls. Every Win32 call lives in backend/windows.
file(GLOB windows_sources CONFIGURE_DEPENDS backend/windows/*.cpp)
# The web view port: the web view host's factory (web_view_factory.cpp), or, for a test program of a
# build without it, a stand-in that only paints the window's background colour. The stand-in is
# never part of a product: it needs the test switch.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/backend/windows/web_view_factory.cpp)
  set(background_only_default OFF)
else()
  set(background_only_default ON)
endif()
option(CVN_BACKGROUND_ONLY_VIEW "Windows: a test program whose web view only paints its background" ${background_only_default})
if(CVN_BACKGROUND_ONLY_VIEW AND NOT CVN_TEST_CAPABILITY)
  message(FATAL_ERROR "CVN_BACKGROUND_ONLY_VIEW is for test programs (CVN_TEST_CAPABILITY) only")
endif()
list(FILTER windows_sources EXCLUDE REGEX "/background_only_test_view\\.cpp$")
if(CVN_BACKGROUND_ONLY_VIEW)
  list(FILTER windows_sources EXCLUDE REGEX "/web_view_factory\\.cpp$")
endif()
add_library(cvn_backend_windows STATIC ${windows_sources})
add_library(cvn_backend ALIAS cvn_backend_windows)
target_link_libraries(cvn_backend_windows PUBLIC cvn_core)
# The web view on the installed runtime, and the toasts.
include(backend/windows/webview2.cmake)
# Only what every Windows 10 has: no runtime DLL of the compiler, no redistributable.
target_link_libraries(cvn_backend_windows PUBLIC user32 gdi32 shell32 ole32 comctl32 bcrypt uuid advapi32)
# The "W" functions by default, and the Windows 10 declarations.
target_compile_definitions(cvn_backend_windows PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                      _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# The program: corvinelle-mail.exe, a GUI program (no console) carrying the version block, the
# icon group and the manifest. Windows needs no launcher: a second start hands over from inside.
set_target_properties(corvinelle-mail-program PROPERTIES OUTPUT_NAME corvinelle-mail WIN32_EXECUTABLE ON)
target_link_libraries(corvinelle-mail-program PRIVATE cvn_windows_resources)

if(CVN_BACKGROUND_ONLY_VIEW)
  target_sources(corvinelle-mail-program PRIVATE backend/windows/background_only_test_view.cpp)
endif()

include(GNUInstallDirs)
install(TARGETS corvinelle-mail-program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
