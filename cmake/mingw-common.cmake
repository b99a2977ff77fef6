# Shared by toolchain-mingw-i686.cmake and toolchain-mingw-x86_64.cmake, which set HX_MINGW_ARCH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${HX_MINGW_ARCH})
set(HX_MINGW_TRIPLE ${HX_MINGW_ARCH}-w64-mingw32)

# The posix thread model: GCC 12's win32 model has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${HX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HX_MINGW_TRIPLE}-windres)

# Third-party libraries built by scripts/windeps, once per machine into the user's caches
# (~/.cache/halvorin/windeps); HX_DEPS_DIR (cache or environment) moves them, as it does for windeps.
if(NOT HX_DEPS_DIR)
  if(DEFINED ENV{HX_DEPS_DIR})
    set(HX_DEPS_DIR $ENV{HX_DEPS_DIR})
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(HX_DEPS_DIR $ENV{XDG_CACHE_HOME}/halvorin/windeps)
  else()
    set(HX_DEPS_DIR $ENV{HOME}/.cache/halvorin/windeps)
  endif()
endif()
get_filename_component(HX_DEPS_DIR ${HX_DEPS_DIR} ABSOLUTE)
set(HX_DEPS_DIR ${HX_DEPS_DIR} CACHE PATH "Where scripts/windeps installed the cross-built libraries")
set(HX_DEPS_PREFIX ${HX_DEPS_DIR}/mingw-${HX_MINGW_ARCH})
# try_compile projects see only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HX_DEPS_DIR)

set(CMAKE_FIND_ROOT_PATH ${HX_DEPS_PREFIX} /usr/${HX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross-built libraries, and since they are static, with their private
# dependencies (libzip's zlib).
set(ENV{PKG_CONFIG_LIBDIR} "${HX_DEPS_PREFIX}/lib/pkgconfig:/usr/${HX_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# Everything static, winpthread and zlib included, so that a DLL or program needs no MinGW runtime
# DLL beside it. -static alone would do; the other two say what matters.
set(_hx_static "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${_hx_static})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${_hx_static})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${_hx_static})
# find_library would otherwise take an import library (libz.dll.a) over the static one; the
# platform files set the order after this file is read, so it is changed in a rules override.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/mingw-static-find.cmake)
