/*
 * Exercises CIcInfo's reading of the chip-information XML and its chip-ID checks. The fixture
 * attaches a test session that receives what the readers write: customisation and settings
 * records, messages, and the selected chip. ReadSettings runs before LoadChipList wherever the
 * message-table setting matters, because that setting decides whether chip-list notes are read.
 * LoadChipList fills ChipList, IdMaps and SelectedChip, which CheckChipId, FindIdOwners,
 * FindChipByIdKind and GetIdSpecialMessage then consult. ReadChipList fills a separate,
 * caller-given list and leaves the object's own list alone.
 */
#include "ChipTestSupport.h"

#include "chipdb/ChipPlainCopy.h"

#include <gtest/gtest.h>

namespace {

// Returns the chip names in list order, so a whole list can be compared in one expectation.
std::vector<std::string> Names(const CSafeVector<ChipListItem>& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(list.GetPointerAt(i)->strName);
    return out;
}

class ChipListTest : public ::testing::Test {
protected:
    ChipListTest()
    {
        // Points the session's temporary path at the work folder, so tests can check that
        // deciphered copies do not stay there.
        m_Session.strTemp = m_Work.Path();
        m_Chip.AttachSession(&m_Session);
    }
    // The family's chip-information XML as set-up loads it.
    void LoadFamily()
    {
        // Reads the driver folder's family file, deciphered, into m_Doc.
        ASSERT_TRUE(LoadDecipheredXml(m_Session, std::string(HX_DRIVER_DIR) + "/Halvorin.xml", m_Doc));
    }
    // LoadFromMemory returns 0 on success.
    void LoadXml(const std::string& xml) { ASSERT_EQ(0, m_Doc.LoadFromMemory(xml.data(), xml.size())); }
    BOOL Check(const std::string& device, DWORD id, BOOL bDownload)
    {
        // Splits the 24-bit ID high byte first: 0x7A1020 becomes 7A 10 20.
        const BYTE b[3] = {static_cast<BYTE>(id >> 16), static_cast<BYTE>(id >> 8), static_cast<BYTE>(id)};
        // Preset so that each case shows what CheckChipId writes to the matched name. Every case
        // in these tests expects it replaced, even when the result is empty.
        m_Matched = "unchanged";
        return m_Chip.CheckChipId(device, b, bDownload, m_Matched, m_MatchedEntry);
    }

    platform::ScopedTempFolder m_Work{"hxwork"};
    CTestSession m_Session;
    CIcInfo m_Chip;
    CXmlDocument m_Doc;
    std::string m_Matched;
    ChipListItem m_MatchedEntry;
};

}  // namespace

TEST_F(ChipListTest, CustomisationAndSettings)
{
    LoadFamily();
    // The family file keeps customisation off but still supplies a replacement name.
    m_Chip.ReadCustomization(m_Doc);
    m_Chip.ReadSettings(m_Doc);
    const ChipSettingsRecord& s = m_Session.m_Settings;
    EXPECT_EQ(0, m_Session.m_Custom.bEnable);
    EXPECT_EQ("ozmi", m_Session.m_Custom.strName);
    EXPECT_EQ(1, s.bShowIdWhileCheckId);
    EXPECT_EQ(0, s.bSkipFinalHardwareReset);
    EXPECT_EQ(0, s.bDisableFlowDelayTime);
    EXPECT_EQ("PomraFW.bin", s.FirmwareFile);
    EXPECT_EQ(3, s.READID_RETRY_COUNT);
    EXPECT_EQ(10, s.READID_DELAY_TIME);
    EXPECT_EQ(1, s.bCompileWithMakeOzmi);
    EXPECT_EQ(1, m_Session.m_bCrc16Allowed);
    EXPECT_EQ(1, s.UseLanguageXml);

    // A lowercase "y" does not switch customisation on, so the name switch stays 0. A FirmwareFile
    // with a directory part is dropped. Settings absent from this document read as 0 instead of
    // keeping the family file's values.
    LoadXml("<ChipInfo><Customization Enable=\"y\"><OzmiName IsChange=\"Y\" Des=\"abc\"/></Customization>"
            "<Setting><FirmwareFile>../fw.bin</FirmwareFile></Setting></ChipInfo>");
    m_Chip.ReadCustomization(m_Doc);
    m_Chip.ReadSettings(m_Doc);
    EXPECT_EQ(0, m_Session.m_Custom.bEnable);  // only "Y" switches customisation on
    EXPECT_EQ(0, m_Session.m_Custom.bNameChange);
    EXPECT_EQ("", s.FirmwareFile);   // a path is no file name
    EXPECT_EQ(0, s.UseLanguageXml);  // absent: the message table is off
    EXPECT_EQ(0, s.READID_RETRY_COUNT);

    LoadXml("<ChipInfo><Customization Enable=\"Y\"><APPVersionChange Enable=\"Y\" Version=\"9.9.1\"/>"
            "<OzmiName IsChange=\"Y\" Des=\"abc\"/></Customization></ChipInfo>");
    m_Chip.ReadCustomization(m_Doc);
    EXPECT_EQ(1, m_Session.m_Custom.bEnable);
    EXPECT_EQ(1, m_Session.m_Custom.bVersionChange);
    EXPECT_EQ("9.9.1", m_Session.m_Custom.strVersion);
    EXPECT_EQ(1, m_Session.m_Custom.bNameChange);
    EXPECT_EQ("abc", m_Session.m_Custom.strName);
    // The extension is the replacement name with a dot in front.
    EXPECT_EQ(".abc", m_Session.m_Custom.strExtension);

    LoadXml(
        "<ChipInfo><Customization Enable=\"Y\"><OzmiName IsChange=\"Y\" Des=\"..\\x\"/></Customization></ChipInfo>");
    m_Chip.ReadCustomization(m_Doc);
    EXPECT_EQ("abc", m_Session.m_Custom.strName);
    LoadXml("<ChipInfo><Customization Enable=\"N\"/></ChipInfo>");
    m_Chip.ReadCustomization(m_Doc);
    EXPECT_EQ(0, m_Session.m_Custom.bEnable);
    EXPECT_EQ(1, m_Session.m_Custom.bNameChange);  // the custom-name switch keeps its value
}

TEST_F(ChipListTest, FamilyListMapsAndSelection)
{
    LoadFamily();
    m_Chip.ReadSettings(m_Doc);
    m_Session.strChip = "OZ51F40";
    ASSERT_TRUE(m_Chip.LoadChipList(m_Doc));
    // Chips are listed in document order.
    EXPECT_EQ((std::vector<std::string>{"OZ51F20", "OZ51F40", "OZ51F60"}), Names(m_Chip.ChipList));

    // The first entry's fields as read from the family file. The default ID and the single-entry
    // ID lists appear as numbers parsed from hex text.
    const ChipListItem& a = *m_Chip.ChipList.GetPointerAt(0);
    EXPECT_EQ(1, a.Enable);
    EXPECT_EQ(1, a.MapNum);
    EXPECT_EQ("7A1020", a.OriginalID);
    EXPECT_EQ("EV51F20", a.EvBoard);
    ASSERT_EQ(2, a.ExternNames.GetSize());
    EXPECT_EQ("OZ51F20T", a.ExternNames.GetAt(1).strName);
    EXPECT_EQ(1, a.IsExist);
    EXPECT_EQ(0, a.IDErrSpecialMsgType);
    EXPECT_EQ(0x7A1020u, a.Default);
    EXPECT_EQ((std::vector<int>{0x7A1025}), ToVector(a.DebugIDs));
    EXPECT_EQ((std::vector<int>{0x7A10AF}), ToVector(a.SpecialMsgIDs));
    EXPECT_EQ((std::vector<int>{0x7A1120}), ToVector(a.OthersIDs));
    EXPECT_EQ((std::vector<int>{0x7A1080}), ToVector(a.BypassIDs));
    EXPECT_EQ(0, a.UseDefault);
    EXPECT_EQ(0, a.ForceCheckFullID);
    EXPECT_EQ(0x60u, a.IDByte0AndValue);
    EXPECT_EQ(0xFFFFFFu, a.FinalAnd);  // "0" keeps the full mask
    EXPECT_EQ((std::vector<std::string>{"Debug_InsideID", "Default_InsideID"}), ToVector(a.DebugRules));
    EXPECT_EQ((std::vector<std::string>{"Others_InsideID", "Default_InsideID"}), ToVector(a.DownloadRules));
    EXPECT_EQ("The chip on the EV board is not an OZ51F20.", a.strUnmatchedDebug);
    EXPECT_EQ("The chip in the writer is not an OZ51F20.", a.strUnmatchedDownload);
    EXPECT_EQ(1, a.nUnmatchedEnable);
    EXPECT_EQ(0, a.Note.Enable);  // notes are not read while the message table is on

    const ChipListItem& b = *m_Chip.ChipList.GetPointerAt(1);
    // The second chip uses the message-type path and the forced full-ID rule.
    EXPECT_EQ(1, b.IDErrSpecialMsgType);
    EXPECT_EQ(1, b.UseDefault);
    EXPECT_EQ(1, b.ForceCheckFullID);
    EXPECT_EQ(0x60u, b.IDByte0AndValue);  // "0" gives 0x60
    EXPECT_EQ(0xFFFFF0u, b.FinalAnd);
    const ChipListItem& c = *m_Chip.ChipList.GetPointerAt(2);
    // The third chip has no ID of its own; the ID-check tests below show it accepting answers that
    // no listed chip claims.
    EXPECT_EQ(0, c.IsExist);
    EXPECT_EQ(1, c.UseDefault);
    EXPECT_EQ(0x60u, c.IDByte0AndValue);
    EXPECT_EQ("", c.strUnmatchedDebug);

    // SelectedChip is the entry whose name matched session.strChip when the list was loaded.
    EXPECT_EQ("OZ51F40", m_Chip.SelectedChip.strName);
    // IdMaps is keyed first by family and then by kind. This family file gives one family with
    // three kinds, each kind holding its tag and its chips.
    ASSERT_EQ(1u, m_Chip.IdMaps.size());
    const auto& inner = m_Chip.IdMaps.at("007A10");
    ASSERT_EQ(3u, inner.size());
    EXPECT_EQ("0001001", inner.at("01").strTag);
    EXPECT_EQ("03", inner.at("03").strKind);
    EXPECT_EQ("0001003", inner.at("03").strTag);
    EXPECT_EQ((std::vector<std::string>{"OZ51F40"}), Names(inner.at("02").Items));

    CSafeVector<ChipListItem> found;
    // Looks up a full ID in the maps by kind; an ID outside the known family finds nothing.
    EXPECT_TRUE(m_Chip.FindChipByIdKind(0x7A10FF, found, 2));
    EXPECT_FALSE(m_Chip.FindChipByIdKind(0x7A11FF, found, 0));
    EXPECT_EQ((std::vector<std::string>{"OZ51F60"}), Names(found));

    // An unknown chip name fails the load with exactly one message.
    m_Session.strChip = "OZ99";
    EXPECT_FALSE(m_Chip.LoadChipList(m_Doc));
    EXPECT_EQ((std::vector<std::string>{"OZ99 is not exist!"}), m_Session.messages);

    LoadXml("<ChipInfo><Setting/><OZ51F20/></ChipInfo>");  // no ChipList: no chips at all
    m_Session.strChip = "OZ51F20";
    EXPECT_FALSE(m_Chip.LoadChipList(m_Doc));
    EXPECT_EQ(0, m_Chip.ChipList.GetSize());
}

TEST_F(ChipListTest, NotesWhenTheMessageTableIsOff)
{
    CDriverFolder folder;
    m_Session.strFolder = folder.Path();
    // This document has no note elements, so the notes that appear come from the description files
    // in the driver folder.
    LoadXml("<ChipInfo><!-- two chips --><ChipList><!-- the first --><OZ51F20/><OZ51F60/></ChipList></ChipInfo>");
    m_Session.strChip = "OZ51F60";
    ASSERT_TRUE(m_Chip.LoadChipList(m_Doc));
    EXPECT_EQ((std::vector<std::string>{"OZ51F20", "OZ51F60"}), Names(m_Chip.ChipList));  // comments are no chips
    // There are no ID map elements, so IdMaps stays empty.
    EXPECT_TRUE(m_Chip.IdMaps.empty());
    const ApNoteItem& note = m_Chip.SelectedChip.Note;
    EXPECT_EQ(1, note.Enable);
    EXPECT_EQ("8MHz at most", note.SystemFrequency);
    EXPECT_EQ("0x0000-0x007A, 0x0083-0x1FEF", note.DownloadMode);
    EXPECT_EQ("", note.VoltageSuggestion);
    EXPECT_EQ("IAPWE must be set for IAP writes.", note.EnableIAPWE);
    // Entry defaults when the chip's elements are absent.
    EXPECT_EQ(1, m_Chip.SelectedChip.IsExist);
    EXPECT_EQ(0xFFFFFFu, m_Chip.SelectedChip.FinalAnd);

    // Enciphered descriptions of a customised driver.
    m_Session.m_Custom.bNameChange = 1;
    folder.WriteDescription("OZ51F20", ReadFile(SourcePath("Option/OZ51F20.ozd")), true);
    folder.WriteDescription("OZ51F60", ReadFile(SourcePath("Option/OZ51F60.ozd")), true);
    ASSERT_TRUE(m_Chip.LoadChipList(m_Doc));
    EXPECT_EQ("16MHz at most", m_Chip.ChipList.GetPointerAt(0)->Note.SystemFrequency);
    CSafeVector<ChipListItem> list;
    // ReadChipList reads the same descriptions into the given list.
    ASSERT_TRUE(m_Chip.ReadChipList(m_Doc, list));
    EXPECT_EQ("8MHz at most", list.GetPointerAt(1)->Note.SystemFrequency);
    EXPECT_TRUE(FilesIn(m_Work.Path()).empty());

    // A chip whose description does not load ends the list with a message.
    m_Session.m_Custom.bNameChange = 0;
    folder.WriteDescription("OZ51F20", ReadFile(SourcePath("Option/OZ51F20.ozd")));
    // An unterminated root element makes this description fail to load.
    WriteFile(folder.OptionPath("OZ51F60"), "<ChipInfo>");
    EXPECT_FALSE(m_Chip.LoadChipList(m_Doc));
    // The message is the failure text, a line break, then the path of the failing file.
    EXPECT_EQ("Load ozd file failed!\n" + folder.OptionPath("OZ51F60"), m_Session.messages.back());
    // ReadChipList fails on the same broken description.
    EXPECT_FALSE(m_Chip.ReadChipList(m_Doc, list));
}

TEST_F(ChipListTest, ReadChipListForTheExport)
{
    LoadFamily();
    CSafeVector<ChipListItem> list;
    ASSERT_TRUE(m_Chip.ReadChipList(m_Doc, list));
    EXPECT_EQ((std::vector<std::string>{"OZ51F20", "OZ51F40", "OZ51F60"}), Names(list));
    EXPECT_EQ(0, list.GetPointerAt(0)->ExternNames.GetSize());  // not read for the export
    // The export list still carries notes.
    EXPECT_EQ("24MHz at most", list.GetPointerAt(1)->Note.SystemFrequency);
    EXPECT_EQ(0, m_Chip.ChipList.GetSize());  // the object's own list is untouched
}

// The default rule compares the answered ID with one entry's.
TEST_F(ChipListTest, DefaultAndBypassRules)
{
    ChipListItem entry;
    entry.strName = "X";
    entry.Default = 0x58312F;
    entry.UseDefault = 1;
    // A single entry with the default rule switched on and an empty matched name expected
    // throughout.
    m_Chip.ChipList.Add(entry);
    // Unforced, the low bits of the last byte are masked off, so 0x58313F passes like 0x58312F but
    // 0x58314F does not. Forced, the last byte must match in full, yet 0x08312F still passes, so
    // the first byte is not compared bit for bit.
    const struct {
        int forced;
        DWORD id;
        BOOL expected;
    } cases[] = {
        {0, 0x58313F, TRUE}, {0, 0x58314F, FALSE}, {1, 0x58312F, TRUE}, {1, 0x08312F, TRUE}, {1, 0x58313F, FALSE},
    };
    for (const auto& c : cases) {
        m_Chip.ChipList.GetPointerAt(0)->ForceCheckFullID = c.forced;
        EXPECT_EQ(c.expected, Check("X", c.id, FALSE)) << std::hex << c.id << " forced " << c.forced;
        // A match through the default rule alone leaves the matched name empty.
        EXPECT_EQ("", m_Matched);
    }

    ChipListItem any;
    any.strName = "Any";
    // With Default and FinalAnd both 0, every ID masks to 0 and so matches.
    any.Default = 0;
    any.FinalAnd = 0;
    m_Chip.ChipList.Add(any);
    EXPECT_TRUE(Check("Any", 0x123456, FALSE));

    // A chip without an ID of its own takes what no listed chip claims; the owner of a claimed ID is
    // found by the forced rule, else by a bypass ID.
    ChipListItem none;
    none.strName = "None";
    none.IsExist = 0;
    none.Default = 0x110000;
    none.BypassIDs.Add(0x583120);
    m_Chip.ChipList.Add(none);
    // Restores a full mask and a different Default so that this entry stops claiming every ID and
    // the unowned cases below can be told apart.
    m_Chip.ChipList.GetPointerAt(1)->FinalAnd = 0xFFFFFF;
    m_Chip.ChipList.GetPointerAt(1)->Default = 0x999999;
    // No listed chip claims 0x123456, so the chip without an ID accepts it.
    EXPECT_TRUE(Check("None", 0x123456, FALSE));
    // All-ones and all-zero answers are refused and report no owner.
    EXPECT_FALSE(Check("None", 0xFFFFFF, FALSE));
    EXPECT_FALSE(Check("None", 0x000000, FALSE));
    EXPECT_EQ("", m_Matched);
    // X is still forced from the last loop case, so its full ID matches and X is named as the
    // owner.
    EXPECT_FALSE(Check("None", 0x58312F, FALSE));  // claimed by X
    EXPECT_EQ("X", m_Matched);
    for (DWORD id : {0x583121u, 0x68312Eu}) {  // the bypass ID matches 58 31 2x and 68 31 2x
        // X is unforced again and, with IDByte0AndValue 0, claims every 58 31 xx. The forced rule
        // then finds no owner, so the bypass ID names None itself, while the check still fails.
        m_Chip.ChipList.GetPointerAt(0)->ForceCheckFullID = 0;
        m_Chip.ChipList.GetPointerAt(0)->Default = 0x583100;  // with the last byte masked away it claims every 58 31 xx
        m_Chip.ChipList.GetPointerAt(0)->IDByte0AndValue = 0x00;
        EXPECT_FALSE(Check("None", id, FALSE)) << std::hex << id;
        EXPECT_EQ("None", m_Matched) << std::hex << id;
    }
}

TEST_F(ChipListTest, FamilyIdChecks)
{
    LoadFamily();
    m_Chip.ReadSettings(m_Doc);
    ASSERT_TRUE(m_Chip.LoadChipList(m_Doc));
    // In these cases an answer accepted through a rule list names the project's chip. The default
    // rule alone, or an answer no chip claims, leaves the name empty. A rejected answer names the
    // owning chip, if one is found.
    const struct {
        const char* device;
        DWORD id;
        BOOL download;
        BOOL expected;
        const char* matched;
    } cases[] = {
        {"OZ51F20", 0x7A1025, FALSE, TRUE, "OZ51F20"},  // Debug_InsideID
        {"OZ51F20", 0x7A1030, FALSE, TRUE, "OZ51F20"},  // Default_InsideID: 0x30 & 0x60 = 0x20
        {"OZ51F20", 0x7A1130, TRUE, TRUE, "OZ51F20"},   // an Others ID
        {"OZ51F20", 0x7A1005, FALSE, FALSE, ""},
        {"OZ51F20", 0x7A1005, TRUE, FALSE, ""},
        {"OZ51F40", 0x7A104F, FALSE, TRUE, ""},  // default rule alone, final mask FFFFF0
        {"OZ51F40", 0x0A1040, TRUE, TRUE, ""},
        {"OZ51F40", 0x7A1050, FALSE, FALSE, ""},
        {"OZ51F60", 0x7A1001, FALSE, TRUE, ""},  // claimed by no listed chip
        {"OZ51F60", 0x7A1020, FALSE, FALSE, "OZ51F20"},
        {"OZ51F60", 0x7A1071, TRUE, FALSE, "OZ51F60"},  // found through its bypass ID
        {"OZ51F60", 0xFFFFFF, FALSE, FALSE, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Check(c.device, c.id, c.download)) << c.device << " " << std::hex << c.id;
        EXPECT_EQ(c.matched, m_Matched) << c.device << " " << std::hex << c.id;
    }
    // The chips but the project's that an answer belongs to by their own IDs. The OZ51F60, which takes
    // any answer no chip claims, claims only its own ID and its bypass IDs.
    const struct {
        const char* device;
        DWORD id;
        std::vector<std::string> owners;
    } owners[] = {
        {"OZ51F20", 0x123456, {}},          {"OZ51F20", 0x7A1040, {"OZ51F40"}}, {"OZ51F20", 0x7A1071, {"OZ51F60"}},
        {"OZ51F40", 0x7A1025, {"OZ51F20"}}, {"OZ51F40", 0x7A1060, {"OZ51F60"}}, {"OZ51F40", 0x7A1120, {"OZ51F20"}},
        {"OZ51F60", 0x7A1060, {}},          {"OZ51F20", 0xFFFFFF, {}},
    };
    for (const auto& c : owners) {
        // Packs the ID high byte first, as Check does.
        const BYTE b[3] = {static_cast<BYTE>(c.id >> 16), static_cast<BYTE>(c.id >> 8), static_cast<BYTE>(c.id)};
        std::vector<ChipListItem> found;
        // Lists chips other than the device that claim the answer.
        m_Chip.FindIdOwners(c.device, b, FALSE, found);
        std::vector<std::string> names;
        for (const ChipListItem& item : found)
            names.push_back(item.strName);
        EXPECT_EQ(c.owners, names) << c.device << " " << std::hex << c.id;
    }
    // An unknown device fails with the same message the list load gives.
    EXPECT_FALSE(Check("OZ99", 0x7A1020, FALSE));
    EXPECT_EQ((std::vector<std::string>{"OZ99 is not exist!"}), m_Session.messages);
}

TEST_F(ChipListTest, SpecialMessages)
{
    LoadFamily();
    m_Chip.ReadSettings(m_Doc);
    ASSERT_TRUE(m_Chip.LoadChipList(m_Doc));
    // These texts replace the session's message lookups for this test.
    m_Session.UseMessages({{"IDSpeicalMsgDownload00010", "Write %s with the writer"},
                           {"IDSpeicalMsgDebug00010", "Use board %s %n"},
                           {"IDErrSpecialMsgType01", "Type one %s"}});
    std::string text;
    // Only an answer equal to the special ID gets a text: 0x7A10AE against 0x7A10AF returns false.
    EXPECT_FALSE(m_Chip.GetIdSpecialMessage(0x7A10AF, TRUE, 0x7A10AE, text));
    // The download text is filled with the chip name.
    ASSERT_TRUE(m_Chip.GetIdSpecialMessage(0x7A10AF, TRUE, 0x7A10AF, text));
    EXPECT_EQ("Write OZ51F20 with the writer", text);
    ASSERT_TRUE(m_Chip.GetIdSpecialMessage(0x7A10AF, FALSE, 0x7A10AF, text));
    EXPECT_EQ("Use board %s %n", text);  // a text that does not fit its arguments is shown as it stands
    // With the message table off, the chip list's unmatched texts are used, one for each mode.
    m_Session.m_Settings.UseLanguageXml = 0;
    ASSERT_TRUE(m_Chip.GetIdSpecialMessage(0x7A10AF, FALSE, 0x7A10AF, text));
    EXPECT_EQ("The chip on the EV board is not an OZ51F20.", text);
    ASSERT_TRUE(m_Chip.GetIdSpecialMessage(0x7A10AF, TRUE, 0x7A10AF, text));
    EXPECT_EQ("The chip in the writer is not an OZ51F20.", text);

    m_Session.m_Settings.UseLanguageXml = 1;
    // The second chip has IDErrSpecialMsgType 1, so its text comes from the type key.
    m_Session.strChip = "OZ51F40";
    ASSERT_TRUE(m_Chip.LoadChipList(m_Doc));
    ASSERT_TRUE(m_Chip.GetIdSpecialMessage(0x7A104E, FALSE, 0x7A104E, text));
    EXPECT_EQ("Type one %s", text);  // used unchanged
    // Without that key no text is found.
    m_Session.UseMessages({});
    EXPECT_FALSE(m_Chip.GetIdSpecialMessage(0x7A104E, TRUE, 0x7A104E, text));
}
