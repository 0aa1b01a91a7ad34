# The Windows backend, included from src/CMakeLists.txt (paths are relative to src/): Win32 calls
# live here. It holds the parts that need no window yet (the hand-off envelope, command lines,
# UTF-16 text, item paths, the toast document, the engine's argument string); until the ports
# that need a window are filled, the program itself is left out of the default build.
file(GLOB windows_sources CONFIGURE_DEPENDS backend/windows/*.cpp)
add_library(cvn_backend_windows STATIC ${windows_sources})
add_library(cvn_backend ALIAS cvn_backend_windows)
target_link_libraries(cvn_backend_windows PUBLIC cvn_core)
# The web view on the installed runtime, and the toasts.
include(backend/windows/webview2.cmake)
set_target_properties(corvinelle-mail-program PROPERTIES EXCLUDE_FROM_ALL ON)
