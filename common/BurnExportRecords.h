// What a program outside the IDE needs to call the driver's burn-file exports (core/entry/BurnExports.h) by
// name: InitOzmi's parameter block, the two entries' types, the size of MakeOzmi's result text and the
// library's file name. Built into the driver and into the companion program, which loads the library.
#pragma once
#include <cstddef>

#include "platform/WinTypes.h"

// The parameter block of InitOzmi: fields back to back, every text NUL-terminated within its field.
#pragma pack(push, 1)
struct InitOzmiBlock {
    char ChipName[20];
    char OutputBase[260];       // the project's output path without extension
    char ProjectFolder[260];    // with trailing separator
    char ProjectFileName[260];  // its file title names the project
    char DllName[10];           // replaced by the library's own file title
    char OutFolderName[260];
    char OutFileName[260];
    BYTE byMakeMode;  // 1: burn files are made outside the IDE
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
#ifdef _WIN32
inline constexpr char kDriverFileName[] = "Halvorin.dll";
#else
inline constexpr char kDriverFileName[] = "Halvorin.so";
#endif
inline constexpr std::size_t kMakeOzmiTextSize = 1024;

using PFN_InitOzmi = int (*)(const InitOzmiBlock*);
using PFN_MakeOzmi = int (*)(char*);
