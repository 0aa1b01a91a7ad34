# The Linux desktop backend, included from src/CMakeLists.txt (paths are relative to src/): GTK 3,
# WebKitGTK 4.1, GIO and D-Bus.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)

# The single-instance objects that need no event loop (the lock, and a later instance's side of the
# hand-off): POSIX alone, so that the launcher links nothing more.
add_library(cvn_instance_client STATIC backend/linux/handoff_socket.cpp)
target_link_libraries(cvn_instance_client PUBLIC cvn_core)

# The Linux desktop backend: every GTK, WebKitGTK and GIO call lives here.
file(GLOB linux_sources CONFIGURE_DEPENDS backend/linux/*.cpp backend/linux/*.c)
list(REMOVE_ITEM linux_sources ${CMAKE_CURRENT_SOURCE_DIR}/backend/linux/handoff_socket.cpp
                                ${CMAKE_CURRENT_SOURCE_DIR}/backend/linux/launcher_main.cpp)
add_library(cvn_backend_linux STATIC ${linux_sources})
add_library(cvn_backend ALIAS cvn_backend_linux)
target_link_libraries(cvn_backend_linux PUBLIC cvn_core cvn_instance_client PkgConfig::GTK PkgConfig::WEBKIT
                                               PkgConfig::DBUSMENU)
# Toolkit headers use old-style casts in their macros.
target_compile_options(cvn_backend_linux PRIVATE -Wno-old-style-cast -Wno-cast-align)

include(GNUInstallDirs)
# Two executables. `corvinelle-mail`, which people start, is a launcher of the C and C++ libraries
# alone: it hands a second launch over to the running instance at once, or becomes the program,
# which lies in a folder of its own (libexec) under the same name, so that the process keeps its
# name. The launcher finds it from its own folder, the same way in the build tree as installed.
file(RELATIVE_PATH program_from_launcher ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/corvinelle-mail)
add_executable(corvinelle-mail backend/linux/launcher_main.cpp)
target_link_libraries(corvinelle-mail PRIVATE cvn_instance_client)
target_compile_definitions(corvinelle-mail PRIVATE CVN_PROGRAM_FROM_LAUNCHER="${program_from_launcher}/corvinelle-mail")
# The base library's IDNA and regular-expression libraries are on the link line but unused here.
target_link_options(corvinelle-mail PRIVATE -Wl,--as-needed)

set_target_properties(corvinelle-mail-program PROPERTIES
  OUTPUT_NAME corvinelle-mail
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${program_from_launcher})
# Building the launcher builds the program it becomes.
add_dependencies(corvinelle-mail corvinelle-mail-program)
install(TARGETS corvinelle-mail RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS corvinelle-mail-program RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/corvinelle-mail)
# A stripped install (the package) also drops the compilers' version notes, which nothing reads.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:corvinelle-mail>\"
                 \"${CMAKE_INSTALL_LIBEXECDIR}/corvinelle-mail/$<TARGET_FILE_NAME:corvinelle-mail-program>\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
