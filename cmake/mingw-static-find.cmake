# Read after the platform files when a MinGW toolchain file is in use: static archives first.
set(CMAKE_FIND_LIBRARY_SUFFIXES ".a" ".dll.a" ".lib")
