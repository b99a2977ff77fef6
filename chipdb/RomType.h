// What the chip's ROM type ([ICROM_TYPE]) means to the driver, as named properties: one row per type
// the driver knows, and one for every other type. The chip object looks its row up when a chip
// description is loaded (CIcInfo::SetRomType); callers read the row, never the number.
//
// The chip's XDATA flag (bHasXram) widens the two XDATA properties to any type; it is the chip's, not
// the type's, so the readers of those two properties add it themselves.
#pragma once
#include "platform/WinTypes.h"

// How a write inside the chip's XDATA window reaches the board.
enum class XdataWindowWrite : BYTE {
    SplitWindows,  // two fixed 256-byte windows at 0xFE00 and 0xFF00
    Always,        // written whatever the chip's XDATA flag says
    IfXdataWrite,  // written when the type or the chip's flag writes XDATA to the board
};

struct RomTypeProps {
    DWORD dwCode = 0;           // the type's number, as the board is told it
    bool bIceCode = false;      // the board holds the code and places breakpoints itself
    bool bPageRam = false;      // code lives in page RAM, loaded page by page through XDATA
    bool bSplitXdata = false;   // the XDATA image is the two windows at 0xFE00 and 0xFF00
    bool bXdataWindow = false;  // the XDATA window at XRAM_SADDR is read back from the board
    bool bXdataWrite = false;   // XDATA writes go to the board
    XdataWindowWrite eWindowWrite = XdataWindowWrite::IfXdataWrite;
    const char* pszXramWriteFail = "5829 Write XRam fail!\n";  // debugger output of a failed window write
    bool bClearsIceMess = false;                               // a download starts with the ICE_MESS switch off
    bool bKeepsProtectBit = true;   // the read protection bit of the chip survives a download
    bool bUnlocksProtected = true;  // a protected chip is unlocked at connect, and has an IAP area
};

inline constexpr DWORD kRomTypeRows = 33;  // types 0..32 have rows of their own

// The row of a ROM type; a type without one gets the row of unknown types with its own number.
RomTypeProps RomTypeOf(DWORD dwType);
