# Cross build for 32-bit Windows with Debian's MinGW-w64 (the product DLL). Nothing built with it
# runs here: these machines cannot execute 32-bit code, so no emulator is set.
set(HX_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
