# The web view on the installed web runtime, and the toasts: included from backend.cmake (paths
# relative to src/), linked into cvn_backend. The runtime's vendored headers and our forwarding
# header for the one include they spell in mixed case sit in third_party/webview2.
file(GLOB cvn_webview2_sources CONFIGURE_DEPENDS backend/windows/runtime_*.cpp backend/windows/webview2_*.cpp
     backend/windows/toast_*.cpp backend/windows/browser_arguments.cpp)
add_library(cvn_webview2 STATIC ${cvn_webview2_sources})
# Vendored, hence SYSTEM: its warnings are not ours. It carries the vendor compiler's pragmas.
target_include_directories(cvn_webview2 SYSTEM PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/backend/windows/third_party/webview2)
target_compile_options(cvn_webview2 PUBLIC -Wno-unknown-pragmas)
# COM interfaces have no virtual destructor: objects go through Release, never a base pointer's delete.
target_compile_options(cvn_webview2 PUBLIC -Wno-non-virtual-dtor)
target_link_libraries(cvn_webview2 PUBLIC cvn_core ole32 oleaut32 uuid runtimeobject version shell32 shlwapi comctl32)
