# Cross build for 64-bit Windows with Debian's MinGW-w64; programs and tests run under wine64.
set(HX_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

get_filename_component(_hx_wine_run ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_hx_wine_run})
