/*
 * Checks the ROM-type table against groups written out by hand: each property of RomTypeOf(t) must
 * follow from t's membership in these sets or from a few single types. A second test loads small
 * chip descriptions and checks that the chip object's RomType follows the [ICROM_TYPE] key.
 */
#include "ChipTestSupport.h"

#include "chipdb/ChipDescription.h"
#include "chipdb/IcInfo.h"
#include "chipdb/RomType.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Types = std::set<DWORD>;

// The ROM-type groups as the chip data's users know them, written out apart from the table.
const Types kIceCode = {0, 2, 3, 4, 6, 10, 12, 13, 14, 15, 16, 18, 23, 24, 29, 32};
// kXdataWrite is a subset of kXdataWindow. kUnlock16K and kUnlock8K share no type, so each type
// has at most one unlock size.
const Types kXdataWrite = {3, 4, 10, 13, 14, 15, 16};
const Types kXdataWindow = {1, 2, 3, 4, 10, 13, 14, 15, 16};
const Types kUnlock16K = {3, 4, 15, 16, 18, 23, 24, 32};
const Types kUnlock8K = {10, 12, 13, 29};

bool In(const Types& types, DWORD t) { return types.count(t) != 0; }

}  // namespace

// Every row, and types past the table and far out of it, against the groups.
TEST(RomTypeTable, EachTypesPropertiesFollowItsGroups)
{
    // Types 33, 0xFF and 0xFFFFFFFF lie outside every group, so they must get the table's default
    // properties while dwCode still echoes the type.
    for (DWORD t :
         {0u,  1u,  2u,  3u,  4u,  5u,  6u,  7u,  8u,  9u,  10u, 11u, 12u, 13u, 14u, 15u, 16u,   17u,
          18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 31u, 32u, 33u, 0xFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(t);
        const RomTypeProps rom = RomTypeOf(t);
        EXPECT_EQ(t, rom.dwCode);
        EXPECT_EQ(In(kIceCode, t), rom.bIceCode);
        EXPECT_EQ(t == 1, rom.bPageRam);
        EXPECT_FALSE(rom.bIceCode && rom.bPageRam);
        EXPECT_EQ(t == 0, rom.bSplitXdata);
        EXPECT_EQ(In(kXdataWrite, t), rom.bXdataWrite);
        EXPECT_EQ(In(kXdataWindow, t), rom.bXdataWindow);
        EXPECT_EQ(t == 6, rom.bClearsIceMess);
        EXPECT_EQ(t != 6, rom.bKeepsProtectBit);
        EXPECT_EQ(t != 6 && t != 2, rom.bUnlocksProtected);
        // Type 14, in neither unlock group, has the size 0x8000.
        const DWORD size = In(kUnlock16K, t) ? 0x4000u : In(kUnlock8K, t) ? 0x2000u : t == 14 ? 0x8000u : 0u;
        EXPECT_EQ(size, rom.dwUnlockSize);
        // The top page is the size in 256-byte pages minus one: 0x4000 / 0x100 - 1 = 0x3F.
        const BYTE top = size == 0x4000 ? 0x3F : size == 0x2000 ? 0x1F : size == 0x8000 ? 0x7F : 0;
        EXPECT_EQ(top, rom.byUnlockTopPage);
        EXPECT_EQ(t == 14 || t == 24, rom.bWordWrites);
        EXPECT_EQ(t == 13 || t == 14, rom.bBusyIsVoltage);
        EXPECT_EQ(t == 1, rom.bReadLeavesIce);

        // Only types 0, 1 and 2 get their own window rule and failure text. Every other type
        // shares IfXdataWrite and "5829".
        const XdataWindowWrite expected = t == 0 ? XdataWindowWrite::SplitWindows
            : t == 1 || t == 2                   ? XdataWindowWrite::Always
                                                 : XdataWindowWrite::IfXdataWrite;
        EXPECT_EQ(expected, rom.eWindowWrite);
        const std::string fail = t == 0 ? "4710" : t == 1 ? "5826" : t == 2 ? "5827" : "5829";
        EXPECT_EQ(fail + " Write XRam fail!\n", rom.pszXramWriteFail);
    }
}

// The chip object's row follows each load of a chip description, a key-less reload keeping the type.
TEST(RomTypeTable, ChipDescriptionLoadLooksTheTypeUp)
{
    platform::ScopedTempFolder dir{"hxromtype"};
    platform::ScopedTempFolder work{"hxwork"};
    CTestSession session;
    session.strTemp = work.Path();
    CIcInfo chip;
    chip.AttachSession(&session);
    // A chip never loaded reports type 0, which is in the ICE-code group.
    EXPECT_TRUE(chip.RomType().bIceCode);  // type 0 before any load

    auto load = [&](const std::string& keys) {
        WriteFile(dir / "chip.ozd",
                  "<?xml version=\"1.0\"?>\n<ChipInfo>\n<!--\n" + keys + "[END]\n;-->\n</ChipInfo>\n");
        return LoadChipDescription(chip, dir / "chip.ozd");
    };
    ASSERT_EQ(1, load("[MENU]\nOne\n[ICROM_TYPE]\n01\n"));
    EXPECT_EQ(1u, chip.RomType().dwCode);
    EXPECT_TRUE(chip.RomType().bPageRam);
    // The key's value is hex: 1D is type 29.
    ASSERT_EQ(1, load("[MENU]\nOne\n[ICROM_TYPE]\n1D\n"));
    EXPECT_EQ(29u, chip.RomType().dwCode);
    EXPECT_TRUE(chip.RomType().bIceCode);
    EXPECT_FALSE(chip.RomType().bXdataWrite);
    // A reload without [ICROM_TYPE] keeps the earlier type.
    ASSERT_EQ(1, load("[MENU]\nOne\n"));
    EXPECT_EQ(29u, chip.RomType().dwCode);
}
