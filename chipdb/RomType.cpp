/*
 * Maps a ROM type number to its property row. The table holds one row per type from 0 to 32,
 * indexed by the type's own number, and most rows come from three shorthand makers. A compile-time
 * check proves that each row sits at its own index, so RomTypeOf can index the table directly. A
 * number past the table gets a row with only its number set.
 */
#include "chipdb/RomType.h"

#include <array>

namespace {

using W = XdataWindowWrite;

// Types that hold their code on the board and write XDATA to it.
constexpr RomTypeProps IceXdata(DWORD dwCode)
{
    return {.dwCode = dwCode, .bIceCode = true, .bXdataWindow = true, .bXdataWrite = true};
}
constexpr RomTypeProps IceCode(DWORD dwCode) { return {.dwCode = dwCode, .bIceCode = true}; }
constexpr RomTypeProps Unknown(DWORD dwCode) { return {.dwCode = dwCode}; }

// Rows 0, 1, 2 and 6 are spelled out because none of the makers fits them: 0 uses the split
// windows, 1 keeps its code in page RAM, and 2 and 6 do not unlock a protected chip.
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
     .pszXramWriteFail = "5826 Write XRam fail!\n"},
    {.dwCode = 2,
     .bIceCode = true,
     .bXdataWindow = true,
     .eWindowWrite = W::Always,
     .pszXramWriteFail = "5827 Write XRam fail!\n",
     .bUnlocksProtected = false},
    IceXdata(3),
    IceXdata(4),
    Unknown(5),
    {.dwCode = 6, .bIceCode = true, .bClearsIceMess = true, .bKeepsProtectBit = false, .bUnlocksProtected = false},
    Unknown(7),
    Unknown(8),
    Unknown(9),
    IceXdata(10),
    Unknown(11),
    IceCode(12),
    IceXdata(13),
    IceXdata(14),
    IceXdata(15),
    IceXdata(16),
    Unknown(17),
    IceCode(18),
    Unknown(19),
    Unknown(20),
    Unknown(21),
    Unknown(22),
    IceCode(23),
    IceCode(24),
    Unknown(25),
    Unknown(26),
    Unknown(27),
    Unknown(28),
    IceCode(29),
    Unknown(30),
    Unknown(31),
    IceCode(32),
}};

constexpr bool RowsInOrder()
{
    for (DWORD i = 0; i < kRomTypeRows; ++i)
        if (kRows[i].dwCode != i)
            return false;
    return true;
}
// Fails the build whenever an index and its dwCode differ. For example, deleting row 5 would put
// code 6 at index 5.
static_assert(RowsInOrder(), "each ROM type's row sits at its own number");

}  // namespace

// Type 7 returns kRows[7]. Type 40 returns a new Unknown(40) whose dwCode is 40, with every other
// field at its default.
RomTypeProps RomTypeOf(DWORD dwType) { return dwType < kRomTypeRows ? kRows[dwType] : Unknown(dwType); }
