// The driver's exports for programs outside the IDE (the companion CallMivoDll and others that load the
// library). Call InitOzmi first; MakeOzmi and GetChipList work only after an InitOzmi that returned 1
// (before that they return 0 / false and touch nothing).
//
//   InitOzmi(block)                  sets the driver up for the block's chip and project without any
//                                    debugger connection: 1 success, 0 failure (its boxes were shown).
//                                    The driver's data files are read beside the calling program, where
//                                    the library itself is expected (kDriverFileName).
//   InitOzmi(chip, outBase, projectFolder, driverName, makeMode)   the same from separate values
//   InitOzmi(chip)                   output base and project folder = the calling program's folder
//   MakeOzmi(out)                    makes "<output base>.ozmi"; 1 when made. `out` receives the result
//                                    text, at most kMakeOzmiTextSize bytes with its terminating zero.
//   GetChipList(list)                appends the chips of "ChipInfo.xml" beside the calling program;
//                                    false when that file does not exist
//   DownloadHex(path, erase)         see DownloadHexExport.cpp
#pragma once
#include <cstddef>
#include <string>

#include "common/SafeVector.h"
#include "platform/WinTypes.h"

// The parameter block of InitOzmi: fields back to back, every text NUL-terminated within its field.
#pragma pack(push, 1)
struct InitOzmiBlock {
    char ChipName[20];
    char OutputBase[260];      // the project's output path without extension
    char ProjectFolder[260];   // with trailing separator
    char ProjectFileName[260]; // its file title names the project
    char DllName[10];          // replaced by the library's own file title
    char OutFolderName[260];
    char OutFileName[260];
    BYTE byMakeMode;           // 1: burn files are made outside the IDE
};
#pragma pack(pop)
static_assert(sizeof(InitOzmiBlock) == 1331);
static_assert(offsetof(InitOzmiBlock, OutputBase) == 20);
static_assert(offsetof(InitOzmiBlock, ProjectFolder) == 280);
static_assert(offsetof(InitOzmiBlock, ProjectFileName) == 540);
static_assert(offsetof(InitOzmiBlock, DllName) == 800);
static_assert(offsetof(InitOzmiBlock, OutFolderName) == 810);
static_assert(offsetof(InitOzmiBlock, OutFileName) == 1070);
static_assert(offsetof(InitOzmiBlock, byMakeMode) == 1330);

// The driver library's file, expected beside the program that loads it.
inline constexpr char kDriverFileName[] = "Halvorin.so";
inline constexpr std::size_t kMakeOzmiTextSize = 1024;

using PFN_InitOzmi = int (*)(const InitOzmiBlock*);
using PFN_MakeOzmi = int (*)(char*);

HX_EXPORT int InitOzmi(const InitOzmiBlock* pBlock);
__attribute__((visibility("default"))) int InitOzmi(char* pszChip, char* pszOutBase, char* pszProjectFolder,
                                                    char* pszDriverName, bool bMakeMode);
__attribute__((visibility("default"))) int InitOzmi(char* pszChip);
HX_EXPORT int MakeOzmi(char* pszOut);
HX_EXPORT bool GetChipList(CSafeVector<std::string>* pList);
