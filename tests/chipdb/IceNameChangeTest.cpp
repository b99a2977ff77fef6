// The ICE-name change on a copy of the built-in chip-model table: the family's own chip-information
// XML, then one Item at a time against the rules for the new name.
#include "ChipTestSupport.h"

#include "chipdb/ChipModelTable.h"
#include "chipdb/ChipPlainCopy.h"
#include "chipdb/dormant/IceNameChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using ModelTable = std::array<ChipModelRow, kChipModelRows>;

// Copies the global table, so each test changes only its own rows.
ModelTable BuiltInTable()
{
    ModelTable rows;
    std::copy_n(GetChipModelTable(), kChipModelRows, rows.begin());
    return rows;
}

const ChipModelRow& Row(const ModelTable& rows, const char* pszModel)
{
    // The comparison is bounded by the field size, so a model field filled with no terminating
    // zero still compares.
    for (const ChipModelRow& row : rows)
        if (std::strncmp(row.szModel, pszModel, sizeof row.szModel) == 0)
            return row;
    // A non-fatal failure that hands back row 0, so the caller still gets a valid reference and
    // the remaining checks run.
    ADD_FAILURE() << pszModel;
    return rows[0];
}

bool SameRows(const ModelTable& a, const ModelTable& b)
{
    // The raw bytes are compared, so every field must match, including the bytes of szReplace
    // after its terminator.
    return std::memcmp(a.data(), b.data(), sizeof(ChipModelRow) * a.size()) == 0;
}

class IceNameChangeTest : public ::testing::Test {
protected:
    IceNameChangeTest() { m_Session.strTemp = m_Work.Path(); }
    int Apply(const std::string& items)
    {
        // Each case supplies only its Item elements. This frame adds the enabled Customization and
        // the ICENameChange parent around them.
        const std::string xml = "<ChipInfo><Customization Enable=\"Y\"><ICENameChange>" + items +
            "</ICENameChange></Customization></ChipInfo>";
        EXPECT_EQ(0, m_Doc.LoadFromMemory(xml.data(), xml.size()));
        return ReadIceNameChanges(m_Session, m_Doc, m_Rows.data(), kChipModelRows);
    }

    platform::ScopedTempFolder m_Work{"hxwork"};
    CTestSession m_Session;
    CXmlDocument m_Doc;
    ModelTable m_Rows = BuiltInTable();
};

}  // namespace

TEST_F(IceNameChangeTest, TheFamilysItemRenamesItsModel)
{
    // Reads the driver's real chip-information file, deciphered, which holds exactly one rename.
    ASSERT_TRUE(LoadDecipheredXml(m_Session, std::string(HX_DRIVER_DIR) + "/Halvorin.xml", m_Doc));
    EXPECT_EQ(1, ReadIceNameChanges(m_Session, m_Doc, m_Rows.data(), kChipModelRows));

    const ChipModelRow& renamed = Row(m_Rows, "OZ51F40");
    EXPECT_STREQ("CU51F40", renamed.szReplace);
    EXPECT_EQ(1, renamed.bFlag);
    EXPECT_EQ(0x7A1040u, renamed.dwChipId);
    ModelTable expected = BuiltInTable();
    // Only the renamed row is patched into a fresh table, at index 1 where OZ51F40 is expected to
    // sit, so any other difference fails SameRows.
    expected[1] = renamed;
    EXPECT_TRUE(SameRows(expected, m_Rows));  // no other row moved
    EXPECT_TRUE(m_Session.log.empty());
}

TEST_F(IceNameChangeTest, NewNamesWithinTheField)
{
    struct Case {
        const char* items;
        int changed;
        const char* model;    // the row to look at
        const char* replace;  // its replacement name afterwards
        int flag;
        bool logged;
    };
    const Case cases[] = {
        // Fourteen characters and the terminating zero fill the field.
        {R"(<Item Model="OZ51F20" NewName="ABCDEFGHIJKLMN"/>)", 1, "OZ51F20", "ABCDEFGHIJKLMN", 1, false},
        // A later Item for the same model wins; a flagged row takes a new name too.
        {R"(<Item Model="HX51F60" NewName="A1"/><Item Model="HX51F60" NewName="B2"/>)", 2, "HX51F60", "B2", 1, false},
        {R"(<Item Model="OZ51F20" NewName="ABCDEFGHIJKLMNO"/>)", 0, "OZ51F20", "", 0, true},  // one too long
        {R"(<Item Model="OZ51F20" NewName="../x"/>)", 0, "OZ51F20", "", 0, true},
        {R"(<Item Model="OZ51F20" NewName="a/b"/>)", 0, "OZ51F20", "", 0, true},
        {R"(<Item Model="OZ51F20"/>)", 0, "OZ51F20", "", 0, true},
        {R"(<Item Model="oz51f20" NewName="X"/>)", 0, "OZ51F20", "", 0, false},  // names compare exactly
        {R"(<Item NewName="X"/>)", 0, "OZ51F20", "", 0, false},                  // no model: no unused row
        {R"(<Item model="OZ51F20" newname="X"/>)", 0, "OZ51F20", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        // The table and the log are reset for each case, so no change from an earlier case carries
        // over.
        m_Rows = BuiltInTable();
        m_Session.log.clear();
        EXPECT_EQ(c.changed, Apply(c.items));
        const ChipModelRow& row = Row(m_Rows, c.model);
        // The last byte must stay zero even for a fourteen-character name, so szReplace is always
        // terminated.
        EXPECT_EQ(0, row.szReplace[sizeof row.szReplace - 1]);
        EXPECT_STREQ(c.replace, row.szReplace);
        EXPECT_EQ(c.flag, row.bFlag);
        EXPECT_EQ(0, row.bSpare);
        EXPECT_EQ(c.logged, !m_Session.log.empty());
        // A rejected Item must leave no partial write anywhere in the table.
        if (c.changed == 0) {
            EXPECT_TRUE(SameRows(BuiltInTable(), m_Rows));
        }
    }
}

TEST_F(IceNameChangeTest, NothingToChange)
{
    const char* documents[] = {
        "<ChipInfo/>",
        "<ChipInfo><Customization/></ChipInfo>",
        "<ChipInfo><ICENameChange><Item Model=\"OZ51F20\" NewName=\"X\"/></ICENameChange></ChipInfo>",
    };
    for (const char* xml : documents) {
        SCOPED_TRACE(xml);
        // Each document lacks the Customization/ICENameChange nesting, the third having
        // ICENameChange outside Customization, so no Item is read.
        ASSERT_EQ(0, m_Doc.LoadFromMemory(xml, std::strlen(xml)));
        EXPECT_EQ(0, ReadIceNameChanges(m_Session, m_Doc, m_Rows.data(), kChipModelRows));
        EXPECT_TRUE(SameRows(BuiltInTable(), m_Rows));
    }
    // m_Doc still holds the third document here. A null table must give 0 without touching any
    // rows.
    EXPECT_EQ(0, ReadIceNameChanges(m_Session, m_Doc, nullptr, kChipModelRows));
}
