// A process that uses the driver library as one IDE would, for the tests with several processes:
//   ice_table_child DRIVER PROJECT_FOLDER
// loads DRIVER with dlopen, sets it up for the sample project in PROJECT_FOLDER (EnumHx351 code 2, chip
// OZ51F20), then reads commands from its standard input, one a line, and answers each on its standard
// output through the library's direct ICE exports:
//   init    device start with messages   -> "init RESULT KEY"  (KEY the claimed board's marker byte at
//                                           XDATA kMarkerAddress, '-' when no board was claimed)
//   stop    device stop                  -> "stop"
//   xram    write and read back XDATA    -> "xram 1" / "xram 0"
//   download   DownloadHex of the project's HEX file, with erase  -> "download RESULT"
//   boards LIST   the boards the next device start looks for (HALVORIN_BOARDS)  -> "boards"
// The boards come from HALVORIN_BOARDS, the dialog answers from HALVORIN_UI_SCRIPT; the end of the
// input ends the process without a stop.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "common/HostRecords.h"
#include "ice/TableChildProtocol.h"

namespace {

using PFN_Init = int (*)();
using PFN_Stop = void (*)();
using PFN_Xram = BOOL (*)(BYTE* pData, WORD wAddr, WORD wLen);
using PFN_DownloadHex = int (*)(const char* pszHex, bool bErase);

template <typename T>
T Find(void* hLib, const char* pszName)
{
    return reinterpret_cast<T>(dlsym(hLib, pszName));
}

template <std::size_t N>
void Copy(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ice_table_child DRIVER PROJECT_FOLDER\n");
        return 2;
    }
    void* hLib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!hLib) {
        std::fprintf(stderr, "ice_table_child: %s\n", dlerror());
        return 1;
    }
    const auto pfnEnum = Find<PFN_EnumHx351>(hLib, "EnumHx351");
    const auto pfnInit = Find<PFN_Init>(hLib, "DLLAPI_OZ4710_Init");
    const auto pfnStop = Find<PFN_Stop>(hLib, "DLLAPI_OZ4710_StopTarget");
    const auto pfnWriteXram = Find<PFN_Xram>(hLib, "DLLAPI_ICE_WriteXRAM");
    const auto pfnReadXram = Find<PFN_Xram>(hLib, "DLLAPI_ICE_ReadXRAM");
    const auto pfnDownloadHex = Find<PFN_DownloadHex>(hLib, "DownloadHex");
    if (!pfnEnum || !pfnInit || !pfnStop || !pfnWriteXram || !pfnReadXram || !pfnDownloadHex) {
        std::fprintf(stderr, "ice_table_child: an export is missing\n");
        return 1;
    }

    // The project as the IDE describes it; the set-up binds the library's ICE link to its chip.
    const std::string project = argv[2];
    std::string projectFile = project + "/demo.hxproj";
    auto pRecord = std::make_unique<HostProjectRecord>();
    std::memset(pRecord.get(), 0, sizeof(HostProjectRecord));
    Copy(pRecord->szDriverPath, argv[1]);
    pRecord->pszProjectFile = projectFile.data();
    Copy(pRecord->szOutputBase, project + "/Objects/demo");
    Copy(pRecord->szProjectPath2, projectFile);
    Copy(pRecord->szDeviceText, "OZ51F20");
    Copy(pRecord->szChipName, "OZ51F20");
    pfnEnum(pRecord.get(), 2);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "init") {
            const int nResult = pfnInit();
            BYTE byKey = '-';
            if (nResult != 0 || !pfnReadXram(&byKey, kMarkerAddress, 1))
                byKey = '-';
            std::printf("init %d %c\n", nResult, byKey);
        } else if (line == "stop") {
            pfnStop();
            std::printf("stop\n");
        } else if (line == "xram") {
            BYTE abOut[4] = {0xC0, 0xFF, 0xEE, 0x01};
            BYTE abIn[4] = {};
            const bool bOk =
                pfnWriteXram(abOut, 0x40, 4) && pfnReadXram(abIn, 0x40, 4) && std::memcmp(abIn, abOut, 4) == 0;
            std::printf("xram %d\n", bOk ? 1 : 0);
        } else if (line == "download") {
            std::printf("download %d\n", pfnDownloadHex((project + "/Objects/demo.hex").c_str(), true));
        } else if (line.rfind("boards ", 0) == 0) {
            ::setenv("HALVORIN_BOARDS", line.c_str() + 7, 1);
            std::printf("boards\n");
        } else {
            std::printf("unknown %s\n", line.c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
