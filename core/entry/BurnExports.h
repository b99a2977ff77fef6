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

#include "common/BurnExportRecords.h"
#include "common/SafeVector.h"
#include "platform/WinTypes.h"

HX_EXPORT int InitOzmi(const InitOzmiBlock* pBlock);
HX_EXPORT_CPP int InitOzmi(char* pszChip, char* pszOutBase, char* pszProjectFolder, char* pszDriverName,
                           bool bMakeMode);
HX_EXPORT_CPP int InitOzmi(char* pszChip);
HX_EXPORT int MakeOzmi(char* pszOut);
HX_EXPORT bool GetChipList(CSafeVector<std::string>* pList);
