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
  hx_windows_pch(${name}_obj)
  target_link_libraries(${name}_obj PUBLIC ${A_DEPS})
  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_obj>)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# hx_windows_pch(TARGET): on Windows the sources of TARGET read <windows.h> precompiled. Every source
# of the driver and its tests reads it (through platform/WinTypes.h, which also drops the macros that
# would rename the platform layer's calls), and parsing it is most of a compile there; the header is
# precompiled once per build and shared. Only that header: the standard library's headers read from a
# precompiled header lose their quiet as system headers, and GCC then warns inside them.
function(hx_windows_pch target)
  if(NOT WIN32)
    return()
  endif()
  if(NOT TARGET hx_windows_pch)
    add_library(hx_windows_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    target_include_directories(hx_windows_pch PRIVATE ${CMAKE_SOURCE_DIR})
    target_precompile_headers(hx_windows_pch PRIVATE ${CMAKE_SOURCE_DIR}/platform/WinTypes.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM hx_windows_pch)
endfunction()

# hx_test(NAME SOURCES ... LIBS ...): one GoogleTest program; its cases are listed at test time, each
# run in a process of its own, and the test NAME.whole runs the whole program once more in one process
# in shuffled order (label "whole"), so that a case that leans on another's leftovers fails. With
# HX_TEST_EACH_CASE off only NAME.whole is registered: every case still runs, once, in the program's
# one process (the sanitizer and Windows runs, where starting a process is dear).
# On Windows the program runs under wine64 (the cross build's emulator): its cases are listed once a
# Wine prefix is up, which the first program may have to make, and every test carries the label
# NAME, so that a run can choose the programs that built; NAME.whole is registered only with
# HX_TEST_EACH_CASE off. WINDOWS_EXCLUDE names cases (gtest patterns) that do not pass on Windows yet;
# they are not run there.
function(hx_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PROPERTIES;WINDOWS_EXCLUDE" ${ARGN})
  # Suites that can show the driver's dialogs fail a test whose dialog script failed.
  if(A_LIBS MATCHES "hx_")
    list(APPEND A_SOURCES ${CMAKE_SOURCE_DIR}/tests/UiScriptCheck.cpp)
  endif()
  add_executable(${name})
  # Its sources compiled eight to a unit: most of a test source's compile is reading the same headers
  # (GoogleTest's, the standard library's, the driver's).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${HX_TEST_UNITY} UNITY_BUILD_BATCH_SIZE 8)
  hx_test_sources(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  hx_windows_pch(${name})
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
    if(HX_TEST_EACH_CASE)
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${filter}"
        PROPERTIES LABELS ${name} TIMEOUT 300 ${A_PROPERTIES})
    else()
      if(filter)
        set(filter "--gtest_filter=${filter}")
      endif()
      add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle ${filter})
      set_tests_properties(${name}.whole PROPERTIES LABELS ${name} TIMEOUT 1200 ${A_PROPERTIES})
    endif()
    hx_windows_suite(${name})
    return()
  endif()
  if(HX_TEST_EACH_CASE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
      ${A_PROPERTIES})
  endif()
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

# hx_gtest_cases(TARGET [PROPERTIES ...]): the tests of a GoogleTest program made without hx_test (the
# Windows backends' own programs): each case in a process of its own, or with HX_TEST_EACH_CASE off the
# whole program once, shuffled, as TARGET.whole. PROPERTIES are the tests' properties.
function(hx_gtest_cases target)
  cmake_parse_arguments(A "" "" "PROPERTIES" ${ARGN})
  if(HX_TEST_EACH_CASE)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${A_PROPERTIES})
  else()
    add_test(NAME ${target}.whole COMMAND ${target} --gtest_shuffle)
    if(A_PROPERTIES)
      set_tests_properties(${target}.whole PROPERTIES ${A_PROPERTIES})
    endif()
  endif()
endfunction()

# hx_test_sources(TARGET SOURCES...): the sources of a test program or benchmark. A source that several
# programs list (fixtures, test support) is compiled once per build, not once per program: when the
# configuration ends, each such source becomes an object library that the programs naming it share,
# built with their include folders together. Programs whose own compile definitions or options differ
# get an object library of their own.
function(hx_test_sources target)
  set(srcs "")
  foreach(s IN LISTS ARGN)
    get_filename_component(s "${s}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND srcs "${s}")
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY HX_TEST_SOURCES "${srcs}")
  set_property(GLOBAL APPEND PROPERTY HX_TEST_TARGETS ${target})
  get_property(armed GLOBAL PROPERTY HX_TEST_SOURCES_ARMED)
  if(NOT armed)
    set_property(GLOBAL PROPERTY HX_TEST_SOURCES_ARMED TRUE)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _hx_test_share_sources)
  endif()
endfunction()

# Called once the whole tree is configured, so that every program's own settings are known.
function(_hx_test_share_sources)
  get_property(targets GLOBAL PROPERTY HX_TEST_TARGETS)
  list(REMOVE_DUPLICATES targets)
  set(all_srcs "")
  foreach(t IN LISTS targets)
    get_target_property(srcs ${t} HX_TEST_SOURCES)
    list(REMOVE_DUPLICATES srcs)
    get_target_property(defs ${t} COMPILE_DEFINITIONS)
    get_target_property(opts ${t} COMPILE_OPTIONS)
    string(MD5 key "${defs}|${opts}")
    foreach(s IN LISTS srcs)
      string(MD5 id "${s}")
      if(NOT DEFINED keys_${id})
        set(keys_${id} "")
        list(APPEND all_srcs "${s}")
      endif()
      list(APPEND keys_${id} ${key})
      list(APPEND users_${id}_${key} ${t})
    endforeach()
  endforeach()

  foreach(s IN LISTS all_srcs)
    string(MD5 id "${s}")
    list(REMOVE_DUPLICATES keys_${id})
    set(n 0)
    foreach(key IN LISTS keys_${id})
      set(users ${users_${id}_${key}})
      list(LENGTH users count)
      if(count LESS 2)
        target_sources(${users} PRIVATE "${s}")
        continue()
      endif()
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} "${s}")
      string(REGEX REPLACE "\\.[^.]*$" "" rel "${rel}")
      string(MAKE_C_IDENTIFIER "hx_shared_${rel}" obj)
      if(n GREATER 0)
        set(obj ${obj}_${n})
      endif()
      math(EXPR n "${n} + 1")
      list(GET users 0 first)
      set(incs "")
      set(libs "")
      foreach(t IN LISTS users)
        get_target_property(i ${t} INCLUDE_DIRECTORIES)
        get_target_property(l ${t} LINK_LIBRARIES)
        list(APPEND incs ${i})
        list(APPEND libs ${l})
      endforeach()
      list(REMOVE_DUPLICATES incs)
      list(REMOVE_DUPLICATES libs)
      add_library(${obj} OBJECT "${s}")
      hx_windows_pch(${obj})
      get_target_property(defs ${first} COMPILE_DEFINITIONS)
      get_target_property(opts ${first} COMPILE_OPTIONS)
      set_target_properties(${obj} PROPERTIES INCLUDE_DIRECTORIES "${incs}")
      if(defs)
        set_target_properties(${obj} PROPERTIES COMPILE_DEFINITIONS "${defs}")
      endif()
      if(opts)
        set_target_properties(${obj} PROPERTIES COMPILE_OPTIONS "${opts}")
      endif()
      # The libraries' usage requirements (include folders, definitions); they are linked by the programs.
      foreach(l IN LISTS libs)
        if(TARGET ${l})
          target_link_libraries(${obj} PRIVATE ${l})
        endif()
      endforeach()
      foreach(t IN LISTS users)
        target_sources(${t} PRIVATE $<TARGET_OBJECTS:${obj}>)
      endforeach()
    endforeach()
  endforeach()
endfunction()

# The debug information of a program that the driver copies elsewhere (the driver itself and the
# companion, which go into each companion job folder) is split off into .debug/NAME.debug beside it and
# linked by name: debuggers and the sanitizers' symbolizers find it there, and the copies carry none.
# (The Windows builds of the test command are made without debug information.)
function(hx_split_debug_info target)
  if(WIN32 OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  set(dir $<TARGET_FILE_DIR:${target}>/.debug)
  set(debug ${dir}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${debug} $<TARGET_FILE:${target}>
    COMMENT "Splitting the debug information off $<TARGET_FILE_NAME:${target}>" VERBATIM)
endfunction()
