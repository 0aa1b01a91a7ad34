# The web view on the installed web runtime, and the toasts: included from backend.cmake (paths
# relative to src/) once the library cvn_backend_windows holds the folder's sources, ours among them
# (runtime_*, webview2_*, toast_*, web_view_factory.cpp). The runtime's vendored headers sit in
# third_party/webview2 at the top, unmodified; our forwarding header for the one include they spell
# in mixed case in sdk_support.
# Vendored, hence SYSTEM: its warnings are not ours. It carries the vendor compiler's pragmas.
target_include_directories(cvn_backend_windows SYSTEM PUBLIC ${CMAKE_SOURCE_DIR}/third_party/webview2
                                                            ${CMAKE_CURRENT_SOURCE_DIR}/backend/windows/sdk_support)
# COM interfaces have no virtual destructor: objects go through Release, never a base pointer's delete.
target_compile_options(cvn_backend_windows PUBLIC -Wno-unknown-pragmas -Wno-non-virtual-dtor)
# COM and the Windows Runtime's activation and strings (combase, through its API sets), the known
# folders, memory streams, window subclassing, file versions: all part of every Windows 10.
target_link_libraries(cvn_backend_windows PUBLIC ole32 oleaut32 uuid runtimeobject version shell32 shlwapi
                                                 comctl32)
# The factory shows the window side's missing-runtime dialog; a build without that side (the web view
# and its tests alone) leaves the factory out.
if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/backend/windows/task_dialogs.h)
  set_source_files_properties(backend/windows/web_view_factory.cpp PROPERTIES HEADER_FILE_ONLY ON)
endif()
