// What the chip's ROM type ([ICROM_TYPE]) means to the driver, as named properties: one row per type
// the driver knows, and one for every other type. The chip object looks its row up when a chip
// description is loaded (CIcInfo::SetRomType); callers read the row, never the number.
//
// The table is header-only so that the ICE link reads the type it is handed without linking the chip
// database.
//
// The chip's XDATA flag (bHasXram) widens the two XDATA properties to any type; it is the chip's, not
// the type's, so the readers of those two properties add it themselves.
#pragma once
#include "platform/WinTypes.h"

#include <array>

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
    DWORD dwUnlockSize = 0;         // code bytes an unlock clears and fills; 0: the board cannot unlock it
    BYTE byUnlockTopPage = 0;       // the page of the option byte an unlock clears
    bool bWordWrites = false;       // code writes go as whole 16-bit words whatever the chip says
    bool bBusyIsVoltage = false;    // a busy board asks for 3V operation when the chip's first ICE flag is set
    bool bReadLeavesIce = false;    // a code read leaves the board out of ICE mode, so it is sent back
};

inline constexpr DWORD kRomTypeRows = 33;  // types 0..32 have rows of their own

namespace romtype_rows {

using W = XdataWindowWrite;

// Types that hold their code on the board and write XDATA to it.
constexpr RomTypeProps IceXdata(DWORD dwCode)
{
    return {.dwCode = dwCode, .bIceCode = true, .bXdataWindow = true, .bXdataWrite = true};
}
constexpr RomTypeProps IceCode(DWORD dwCode) { return {.dwCode = dwCode, .bIceCode = true}; }
constexpr RomTypeProps Unknown(DWORD dwCode) { return {.dwCode = dwCode}; }

// An unlock clears the option byte on the last page of the code it clears.
constexpr RomTypeProps Unlocks(RomTypeProps row, DWORD dwSize)
{
    row.dwUnlockSize = dwSize;
    row.byUnlockTopPage = static_cast<BYTE>((dwSize >> 8) - 1);
    return row;
}
constexpr RomTypeProps BusyIsVoltage(RomTypeProps row)
{
    row.bBusyIsVoltage = true;
    return row;
}
constexpr RomTypeProps WordWrites(RomTypeProps row)
{
    row.bWordWrites = true;
    return row;
}
inline constexpr DWORD k8K = 0x2000, k16K = 0x4000, k32K = 0x8000;

constexpr std::array<RomTypeProps, kRomTypeRows> kRows = {{
    {.dwCode = 0,
     .bIceCode = true,
     .bSplitXdata = true,
     .eWindowWrite = W::SplitWindows,
     .pszXramWriteFail = "4710 Write XRam fail!\n"},
    {.dwCode = 1,
     .bPageRam = true,
     .bXdataWindow = true,
     .eWindowWrite = W::Always,
     .pszXramWriteFail = "5826 Write XRam fail!\n",
     .bReadLeavesIce = true},
    {.dwCode = 2,
     .bIceCode = true,
     .bXdataWindow = true,
     .eWindowWrite = W::Always,
     .pszXramWriteFail = "5827 Write XRam fail!\n",
     .bUnlocksProtected = false},
    Unlocks(IceXdata(3), k16K),
    Unlocks(IceXdata(4), k16K),
    Unknown(5),
    {.dwCode = 6, .bIceCode = true, .bClearsIceMess = true, .bKeepsProtectBit = false, .bUnlocksProtected = false},
    Unknown(7),
    Unknown(8),
    Unknown(9),
    Unlocks(IceXdata(10), k8K),
    Unknown(11),
    Unlocks(IceCode(12), k8K),
    BusyIsVoltage(Unlocks(IceXdata(13), k8K)),
    WordWrites(BusyIsVoltage(Unlocks(IceXdata(14), k32K))),
    Unlocks(IceXdata(15), k16K),
    Unlocks(IceXdata(16), k16K),
    Unknown(17),
    Unlocks(IceCode(18), k16K),
    Unknown(19),
    Unknown(20),
    Unknown(21),
    Unknown(22),
    Unlocks(IceCode(23), k16K),
    WordWrites(Unlocks(IceCode(24), k16K)),
    Unknown(25),
    Unknown(26),
    Unknown(27),
    Unknown(28),
    Unlocks(IceCode(29), k8K),
    Unknown(30),
    Unknown(31),
    Unlocks(IceCode(32), k16K),
}};

constexpr bool RowsInOrder()
{
    for (DWORD i = 0; i < kRomTypeRows; ++i)
        if (kRows[i].dwCode != i)
            return false;
    return true;
}
static_assert(RowsInOrder(), "each ROM type's row sits at its own number");

}  // namespace romtype_rows

// The row of a ROM type; a type without one gets the row of unknown types with its own number.
constexpr RomTypeProps RomTypeOf(DWORD dwType)
{
    return dwType < kRomTypeRows ? romtype_rows::kRows[dwType] : romtype_rows::Unknown(dwType);
}
