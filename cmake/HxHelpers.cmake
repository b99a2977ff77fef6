# hx_subsystem(NAME [DEPS ...]): a static library of every .cpp under the calling folder
# (sub-folders listed in EXCLUDE are left out). Adding a source file needs no edit here. A seam's
# backends sit side by side: a file named *Posix.cpp is built everywhere but on Windows, *Win32.cpp
# only on Windows.
function(hx_subsystem name)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
  endforeach()
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "Posix\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "Win32\\.cpp$")
  endif()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  # Compiled once: the objects go into the driver library whole, and into a static library for tests.
  add_library(${name}_obj OBJECT ${srcs})
  target_include_directories(${name}_obj PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_obj PUBLIC ${A_DEPS})
  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_obj>)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# hx_test(NAME SOURCES ... LIBS ...): one GoogleTest program; its cases are listed at test time, each
# run in a process of its own, and the test NAME.whole runs the whole program once more in one process
# in shuffled order (label "whole"), so that a case that leans on another's leftovers fails.
# On Windows the program runs under wine64 (the cross build's emulator): its cases are listed once a
# Wine prefix is up, which the first program may have to make, and every test carries the label
# NAME, so that a run can choose the programs that built. WINDOWS_EXCLUDE names cases (gtest patterns)
# that do not pass on Windows yet; they are not registered there.
function(hx_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PROPERTIES;WINDOWS_EXCLUDE" ${ARGN})
  # Suites that can show the driver's dialogs fail a test whose dialog script failed.
  if(A_LIBS MATCHES "hx_")
    list(APPEND A_SOURCES ${CMAKE_SOURCE_DIR}/tests/UiScriptCheck.cpp)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    HX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    HX_DRIVER_DIR="${HX_DRIVER_DIR}" HX_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    HX_EXE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}" HX_LIBRARY_SUFFIX="${CMAKE_SHARED_LIBRARY_SUFFIX}")
  if(WIN32)
    target_link_libraries(${name} PRIVATE ${HX_SYSTEM_LIBS})
    set(filter "")
    if(A_WINDOWS_EXCLUDE)
      list(JOIN A_WINDOWS_EXCLUDE ":" filter)
      set(filter "-${filter}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${filter}"
      PROPERTIES LABELS ${name} TIMEOUT 300 ${A_PROPERTIES})
    hx_windows_suite(${name})
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
    ${A_PROPERTIES})
  add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name}.whole PROPERTIES LABELS whole
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(A_PROPERTIES)
    set_tests_properties(${name}.whole PROPERTIES ${A_PROPERTIES})
  endif()
endfunction()

# hx_driver_exports_def(TARGET): links the Windows driver library TARGET with its module-definition
# file, made from core/entry/Halvorin.def.in for the target's pointer width.
function(hx_driver_exports_def target)
  set(in ${CMAKE_SOURCE_DIR}/core/entry/Halvorin.def.in)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/Halvorin.def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(char_ptr PAD)
  else()
    set(char_ptr PEAD)
  endif()
  file(READ ${in} text)
  string(REPLACE "{CHAR_PTR}" ${char_ptr} text "${text}")
  file(GENERATE OUTPUT ${out} CONTENT "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
  target_sources(${target} PRIVATE ${out})
endfunction()

# hx_windows_suite(TARGET): TARGET is a program of the Windows suite; its tests carry the label TARGET.
# The build folder's windows-suites.txt lists them, so that a run builds each it can and runs the
# tests of those that built (see scripts/test).
function(hx_windows_suite target)
  set_property(GLOBAL APPEND PROPERTY HX_WINDOWS_SUITES ${target})
  get_property(suites GLOBAL PROPERTY HX_WINDOWS_SUITES)
  list(JOIN suites "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/windows-suites.txt "${text}\n")
endfunction()
