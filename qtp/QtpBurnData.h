// The data bytes of the burn file the QTP form generator shows: one copy for the whole process, replaced
// by every read and emptied when a form dialog ends.
//
//   ReadBurnFileData(path)   the data records up to the end-of-file record (the first line holding
//       ":00"): from each line, as many data characters as its byte count names, starting at character 9,
//       converted two by two ('0'-'9' count 0-9, 'A'-'Z' 10-35, any other character its own code; an
//       unpaired last character is dropped). A file that does not exist gets the box "Can't find the
//       file:\n<path>"; one that cannot be read leaves the data empty.
//   QtpHexPairValue(a, b)    one byte of that conversion
//   ResetQtpGlobals()        both globals back as at load (linked into the core's ResetGlobals at load)
#pragma once
#include <string>
#include <vector>

#include "platform/WinTypes.h"

extern std::vector<BYTE> g_QtpBurnData;
extern int g_nQtpBurnDataSize;

void ReadBurnFileData(const std::string& path);
BYTE QtpHexPairValue(char first, char second);
void ResetQtpGlobals();
