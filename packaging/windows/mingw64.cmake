# 64-bit Windows with Debian's mingw-w64 (the posix threads variant, whose
# libstdc++ has std::thread): script/windows builds the libraries and both
# programs with it. KAV_WIN_DEPS (a variable or the environment) is the
# prefix of the libraries it built; they and mingw's own are searched, the
# build machine's never.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KAV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KAV_MINGW}-windres)
set(CMAKE_AR ${KAV_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KAV_MINGW}-ranlib CACHE FILEPATH "")

if(NOT KAV_WIN_DEPS)
  set(KAV_WIN_DEPS "$ENV{KAV_WIN_DEPS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KAV_WIN_DEPS)
set(CMAKE_FIND_ROOT_PATH ${KAV_WIN_DEPS} /usr/${KAV_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# static libraries only: no DLL beside the programs but the system's
# (mingw's zlib has libz.dll.a beside libz.a, so it is named)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_INCLUDE_DIR /usr/${KAV_MINGW}/include CACHE PATH "")
set(ZLIB_LIBRARY /usr/${KAV_MINGW}/lib/libz.a CACHE FILEPATH "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# the libraries' pkg-config files, with what a static link needs too
set(ENV{PKG_CONFIG_LIBDIR} "${KAV_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
# the tests run under Wine where it is installed
find_program(KAV_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(KAV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KAV_WINE})
endif()
