# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour, for
# std::thread and std::mutex), linked statically so that the executables need no compiler runtime
# DLLs. Used by the `windows` presets, and by scripts/windows-setup for the libraries it builds.
#
# CVN_MINGW_PREFIX is where those libraries (PCRE2, libidn2, GoogleTest) are installed; pkg-config
# and find_package look there and in the cross compiler's own folder, never in the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(cvn_mingw_triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${cvn_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${cvn_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${cvn_mingw_triple}-windres)
set(CMAKE_AR ${cvn_mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${cvn_mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT CVN_MINGW_PREFIX)
  get_filename_component(CVN_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/mingw/prefix" ABSOLUTE)
endif()
# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CVN_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${cvn_mingw_triple} ${CVN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${CVN_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# libstdc++ and winpthreads linked in. GCC 12 at C++23 defines std::type_info::operator== inline
# while the static libstdc++ also carries it, hence the multiple-definition allowance.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

# The test programs run under Wine.
find_program(CVN_WINE wine)
if(CVN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CVN_WINE})
endif()
