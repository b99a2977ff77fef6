# The fixtures of a cross build, taken from a native build of the same tree: the programs that make
# them cannot run here (the i686 ones not at all). The targets have the native build's names, so that
# the test folders name their dependencies once for both builds. The board stand-in pomra-sim and the
# decoder stand-in run on Linux only; Wine starts the Linux programs themselves.
set(HX_HOST_BUILD_DIR ${CMAKE_SOURCE_DIR}/build CACHE PATH
  "A native build of this tree (built first) whose fixtures and Linux stand-ins the cross build's tests use")

if(NOT EXISTS ${HX_HOST_BUILD_DIR}/CMakeCache.txt)
  message(STATUS "No native build at ${HX_HOST_BUILD_DIR}: the Windows suites that need its fixtures are left out")
  set(HX_HOST_DATA OFF)
  return()
endif()
set(HX_HOST_DATA ON)

set(_host ${HX_HOST_BUILD_DIR})
set(_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# The native build brings its fixtures up to date once (parallel builds of one folder would collide).
add_custom_target(hx_host_fixtures
  COMMAND ${CMAKE_COMMAND} --build ${_host} --target chipdata firmwaredata notedata hx_qtp_template pomra-sim
          chip-decoder
  COMMENT "Fixtures and Linux stand-ins of the native build ${_host}" VERBATIM)

# hx_host_copy(TARGET (FROM TO)...): a target that copies the native build's files (files or folders,
# relative to each build's top) into this one.
function(hx_host_copy name)
  set(cmds)
  while(ARGN)
    list(POP_FRONT ARGN from to)
    get_filename_component(dir ${CMAKE_BINARY_DIR}/${to} DIRECTORY)
    list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${dir})
    if(from MATCHES "/$")
      list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E copy_directory ${_host}/${from} ${CMAKE_BINARY_DIR}/${to})
    else()
      list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_host}/${from} ${CMAKE_BINARY_DIR}/${to})
    endif()
  endwhile()
  add_custom_target(${name} ${cmds} VERBATIM)
  add_dependencies(${name} hx_host_fixtures)
endfunction()

file(RELATIVE_PATH _drv ${CMAKE_BINARY_DIR} ${HX_DRIVER_DIR})
file(RELATIVE_PATH _rbin ${CMAKE_BINARY_DIR} ${_bin})
hx_host_copy(chipdata
  driver/Halvorin.xml ${_drv}/Halvorin.xml
  driver/DebugInfo.xml ${_drv}/DebugInfo.xml
  driver/lib/ ${_drv}/lib
  driver/OZ51F20_DV.bin ${_drv}/OZ51F20_DV.bin
  driver/OZ51F40_DV.bin ${_drv}/OZ51F40_DV.bin
  driver/OZ51F60_DV.bin ${_drv}/OZ51F60_DV.bin
  bin/ChipInfo.xml ${_rbin}/ChipInfo.xml
  testdata/chips/negative/ testdata/chips/negative)
hx_host_copy(firmwaredata driver/PomraFW.bin ${_drv}/PomraFW.bin)
hx_host_copy(notedata driver/Note/ ${_drv}/Note)
hx_host_copy(hx_qtp_template "QTP form1.docx" "QTP form1.docx")
set(HX_QTP_TEMPLATE "${CMAKE_BINARY_DIR}/QTP form1.docx" CACHE INTERNAL "The QTP form template")
hx_host_copy(pomra-sim bin/pomra-sim ${_rbin}/pomra-sim)
hx_host_copy(chip-decoder driver/Unvelo.exe ${_drv}/Unvelo.exe)

# The message texts need no program.
add_custom_command(OUTPUT ${HX_DRIVER_DIR}/Halvorin.ozt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/testdata/messages/Halvorin.ozt ${HX_DRIVER_DIR}/Halvorin.ozt
  DEPENDS ${CMAKE_SOURCE_DIR}/testdata/messages/Halvorin.ozt VERBATIM)
add_custom_target(hx_messages DEPENDS ${HX_DRIVER_DIR}/Halvorin.ozt)
