# The portable test programs in the Windows build, run under wine64 by the cross build's emulator
# (scripts/wine-run). Each is built from the sources of its Linux namesake that do not lean on Linux
# itself (fork, Unix sockets, /proc, symbolic links); the cases of the Linux backends stay on Linux.
# Fixtures and the Linux stand-ins (pomra-sim, the decoder) come from the native build
# (cmake/HxHostData.cmake), whose folder must be built first.
#
# The Linux tools the tests compare with (srec_cat, xmllint, python3) run under Wine itself
# (tests/WinTestProcess.h). WINDOWS_EXCLUDE leaves out a case that cannot pass under Wine; the comment
# above its list says why.
if(NOT HX_HOST_DATA)
  message(FATAL_ERROR "The Windows suites need a native build of this tree at HX_HOST_BUILD_DIR "
    "(${HX_HOST_BUILD_DIR}), built first: its fixtures and the Linux stand-ins are used")
endif()

set(t ${CMAKE_SOURCE_DIR}/tests)
# The simulated boards: the ICE link's test support with the Windows start of pomra-sim.
set(sim_boards ${t}/ice/IceTestSupport.cpp ${t}/ice/SimBoardsWin32.cpp)

hx_test(platform_tests
  SOURCES ${t}/platform/FormatTest.cpp ${t}/platform/PathTest.cpp ${t}/platform/CmdTargetTest.cpp
          ${t}/platform/AesEcbTest.cpp ${t}/platform/GateThreadTest.cpp
  LIBS hx_platform)

hx_test(common_tests
  SOURCES ${t}/common/ContainersTest.cpp ${t}/common/XmlDocumentTest.cpp ${t}/common/PeriodicThreadTest.cpp
          ${t}/common/MessageTableTest.cpp ${t}/common/WindowUtilTest.cpp
  LIBS hx_common)
add_dependencies(common_tests hx_messages)

hx_test(chipdb_tests
  SOURCES ${t}/chipdb/ChipTestSupport.cpp ${t}/chipdb/ChipDump.cpp ${t}/chipdb/ChipKeyFileTest.cpp
          ${t}/chipdb/ChipDescriptionTest.cpp ${t}/chipdb/OptionRulesTest.cpp ${t}/chipdb/ChipListTest.cpp
          ${t}/chipdb/ChipNotesTest.cpp ${t}/chipdb/IceNameChangeTest.cpp
  LIBS hx_chipdb)
add_dependencies(chipdb_tests chipdata chip-decoder)

hx_test(flash_tests
  SOURCES ${t}/flash/HexRecordTest.cpp ${t}/flash/HexReaderTest.cpp ${t}/flash/ProgressReporterTest.cpp
          ${t}/flash/FlowControlTest.cpp ${t}/flash/FlashTestSession.cpp ${t}/flash/FlashRulesTest.cpp ${sim_boards}
  LIBS hx_flash)
add_dependencies(flash_tests pomra-sim chipdata hx_messages)

hx_test(burn_tests
  SOURCES ${t}/flash/BurnFormatTest.cpp ${t}/flash/BurnFileMakerTest.cpp ${t}/flash/CompanionJobTest.cpp
          ${t}/flash/BurnTestSupport.cpp ${t}/flash/BurnTestSession.cpp ${t}/flash/FlashTestSession.cpp
  LIBS hx_flash
  # The trailer checksum's side file lies in the user's own state folder, on Windows the known folder
  # LocalAppData, which the system takes from the user's registry, not from the environment (LOCALAPPDATA
  # or USERPROFILE set for the test moves nothing); moving it (SHSetKnownFolderPath) would move it for
  # every process of the user, and the test processes that run side by side all write the file there.
  WINDOWS_EXCLUDE Maker.BurnFileOfAnSdccProgram)
target_include_directories(burn_tests PRIVATE ${t}/flash)
add_dependencies(burn_tests chipdata hx_messages hx_version_file CallMivoDll)

hx_test(companion_tests
  SOURCES ${t}/companion/JobFileScanTest.cpp ${t}/companion/CallMivoDllTest.cpp ${t}/flash/BurnTestSupport.cpp
  LIBS hx_companion)
target_include_directories(companion_tests PRIVATE ${t}/flash)
add_dependencies(companion_tests hx_messages chipdata)

# The ICE firmware update against simulated boards in update mode.
hx_test(firmware_tests
  SOURCES ${t}/dialogs/FirmwareUpdateTest.cpp ${sim_boards}
  LIBS hx_ice hx_common hx_platform)
add_dependencies(firmware_tests pomra-sim firmwaredata)

# End to end: the driver writes the job folder of the sample project and CallMivoDll.exe, started
# there, makes the burn file with the driver copy beside it.
hx_test(companion_e2e_tests
  SOURCES ${t}/companion/CompanionEndToEndTest.cpp ${t}/core/SetupFixture.cpp ${t}/flash/BurnTestSupport.cpp
  LIBS hx_core)
target_include_directories(companion_e2e_tests PRIVATE ${t}/core ${t}/flash)
add_dependencies(companion_e2e_tests CallMivoDll Halvorin chipdata hx_messages hx_version_file)

# The burn-file exports called by name from a program beside the library.
add_executable(burn_caller ${t}/companion/BurnCaller.cpp)
target_include_directories(burn_caller PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(burn_caller PRIVATE hx_common ${HX_SYSTEM_LIBS})
hx_test(burn_exports_tests SOURCES ${t}/companion/BurnExportsTest.cpp ${t}/flash/BurnTestSupport.cpp LIBS hx_platform)
target_include_directories(burn_exports_tests PRIVATE ${t}/flash)
add_dependencies(burn_exports_tests burn_caller Halvorin chipdata hx_messages)

# The set-up of the central object, the project paths and the download, against pomra-sim.
hx_test(setup_tests
  SOURCES ${t}/core/SetupFixture.cpp ${t}/core/ProjectPathTest.cpp
          ${t}/core/DownloadHexTest.cpp ${sim_boards}
  LIBS hx_core)
add_dependencies(setup_tests pomra-sim chipdata hx_messages)

# The QTP form generator (its forms are read back by the Linux python3, which Wine starts).
hx_test(qtp_tests
  SOURCES ${t}/qtp/DocxTest.cpp ${t}/qtp/QtpBurnDataTest.cpp ${t}/qtp/QtpDialogTest.cpp ${t}/qtp/QtpTestSupport.cpp
          ${t}/core/SetupFixture.cpp ${t}/flash/BurnTestSupport.cpp
  LIBS hx_qtp)
target_include_directories(qtp_tests PRIVATE ${t}/core ${t}/flash)
add_dependencies(qtp_tests hx_qtp_template chipdata hx_messages)

# The replays of the fuzz targets' seeds.
add_subdirectory(${t}/fuzz ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
