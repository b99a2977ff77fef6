/*
 * Checks CChipNotes, which builds AP-note and ICE-mode note texts for the chip CIcInfo has loaded.
 * Select chooses one of three sources for each test: the message table (UseLanguageXml on), the
 * chip list's note record (Note.Enable kept on), or texts built from values in the description
 * files. Family notes gather one value per listed chip from each chip's description. ShowApNote
 * and ShowIceModeNote hand numbered items to the session's notes, and PrintApNote appends them to
 * its host text. Select must run before any note is read.
 */
#include "ChipTestSupport.h"

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipNotes.h"
#include "chipdb/ChipPlainCopy.h"
#include "platform/Format.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Built-in texts expected for the first chip, reused by several tests.
const char kF20Code[] = "Code range:\n\tA. with Debug mode :\t0x00-0x7A,0x83-0x3BFF,0x3E00-0x3FEF\n\t"
                        "B. with Download mode :\t0x00-0x7A,0x83-0x3FEF";
const char kF20Pins[] = "In ICE mode, don't use (P1.6/P1.7) ICE pins or change its pin mode.";
const char kF20Voltage[] = "Operating voltage Setting Suggestion:\n  A. 3.3V: up to 8MHz\n  B. 5.0V: up to 16MHz";
const char kPowerSave[] = "In ICE mode, can't setting the PWRSAV SFR.";

class ChipNotesTest : public ::testing::Test {
protected:
    ChipNotesTest()
    {
        // The driver folder becomes the session folder, so descriptions a test rewrites there are
        // what the notes read.
        m_Session.strFolder = m_Folder.Path();
        m_Session.strTemp = m_Work.Path();
        m_Chip.AttachSession(&m_Session);
        m_Notes.Bind(&m_Session, &m_Chip);
    }
    // Selects a chip the way set-up does; with the message table off the chip-list notes are read.
    void Select(const std::string& chip, bool bUseLanguage, bool bApNotes = false)
    {
        m_Session.strChip = chip;
        m_Session.m_Settings.UseLanguageXml = bUseLanguage ? 1 : 0;
        CXmlDocument doc;
        ASSERT_TRUE(LoadDecipheredXml(m_Session, m_Folder.Path() + "/Halvorin.xml", doc));
        ASSERT_TRUE(m_Chip.LoadChipList(doc));
        // LoadChipDescription returns 1 on a successful load.
        ASSERT_EQ(1, LoadChipDescription(m_Chip, m_Folder.OptionPath(chip)));
        if (!bApNotes)
            m_Chip.SelectedChip.Note.Enable = 0;
    }
    std::string Note(int nKind, bool bTab = true)
    {
        // Preset so that an empty result proves GetNoteText overwrote the text.
        std::string text = "stale";
        m_Notes.GetNoteText(m_Chip.CHIP_ID, nKind, text, bTab);
        return text;
    }
    void SetMaxFrequency(const std::string& chip, const std::string& value)
    {
        const std::string source = ReadFile(SourcePath("Option/" + chip + ".ozd"));
        const size_t at = source.find("[MAX_SYSFREQ]");
        // end is the second line end after the key, so the key line and its one value line are
        // replaced: "[MAX_SYSFREQ]\n16M\n" becomes "[MAX_SYSFREQ]\n8M\n", and the rest of the file
        // is kept.
        const size_t end = source.find('\n', source.find('\n', at) + 1);
        // Written plain, with no enciphering flag.
        m_Folder.WriteDescription(chip,
                                  source.substr(0, at) + "[MAX_SYSFREQ]\n" + value + "\n" + source.substr(end + 1));
    }

    CDriverFolder m_Folder;
    platform::ScopedTempFolder m_Work{"hxwork"};
    CTestSession m_Session;
    CIcInfo m_Chip;
    CChipNotes m_Notes;
};

}  // namespace

TEST_F(ChipNotesTest, BuiltInNotesFromTheFamilyFiles)
{
    Select("OZ51F20", false);
    EXPECT_EQ("System Clock frequency Suggestion:\n\tA. OZ51F20\t-- less than 16MHz.\n\t"
              "B. OZ51F40\t-- less than 24MHz.\n\tC. OZ51F60\t-- less than 8MHz.",
              Note(CChipNotes::kFrequency));
    EXPECT_EQ(kF20Code, Note(CChipNotes::kCodeRange));
    EXPECT_EQ(kF20Pins, Note(CChipNotes::kIcePins));
    EXPECT_EQ("OZ51F20/OZ51F60 need to enable IAPWE for IAP write.", Note(CChipNotes::kIapWrite));
    EXPECT_EQ(kPowerSave, Note(CChipNotes::kPowerSave));
    EXPECT_EQ(kF20Voltage, Note(CChipNotes::kVoltage));
    // An unknown kind gives an empty text.
    EXPECT_EQ("", Note(9));

    Select("OZ51F40", false);  // no "ICE Mode" menu, two pins, no power-save note
    EXPECT_EQ(
        "Code range:\n\tA. with Debug mode :\t0x00-0x7A,0x83-0x7FEF\n\tB. with Download mode :\t0x00-0x7A,0x83-0x7FEF",
        Note(CChipNotes::kCodeRange));
    // This chip has no ICE Mode menu, so it gets no pin note and no power-save note.
    EXPECT_EQ("", Note(CChipNotes::kIcePins));
    EXPECT_EQ("", Note(CChipNotes::kPowerSave));
    Select("OZ51F60", false);
    EXPECT_EQ("In ICE mode, don't use (maybe P1.0/P1.1 or P1.2/P1.3) ICE pins or change its pin mode.",
              Note(CChipNotes::kIcePins));
    EXPECT_EQ("", Note(CChipNotes::kVoltage));  // "NULL"
}

TEST_F(ChipNotesTest, FrequencyFamilyValues)
{
    // Chips with equal values share one line, their names joined by a slash. A first value of NONE
    // drops the whole note.
    const struct {
        const char* f20;
        const char* f40;
        const char* f60;
        const char* expected;
    } cases[] = {
        {"16M", "16M", "8M", "A. OZ51F20/OZ51F40\t-- less than 16MHz.\n\tB. OZ51F60\t-- less than 8MHz."},
        {"18M", "18M", "8M", "A. OZ51F20/OZ51F40\t-- less than 18MHz."},  // 8M is part of 18M
        {"NONE", "16M", "8M", nullptr},
    };
    for (const auto& c : cases) {
        // All three descriptions are rewritten before Select so that each round reads fresh
        // values.
        SetMaxFrequency("OZ51F20", c.f20);
        SetMaxFrequency("OZ51F40", c.f40);
        SetMaxFrequency("OZ51F60", c.f60);
        Select("OZ51F20", false);
        EXPECT_EQ(c.expected ? std::string("System Clock frequency Suggestion:\n\t") + c.expected : "",
                  Note(CChipNotes::kFrequency))
            << c.f20 << c.f40 << c.f60;
    }
    // With no frequency note the AP note starts with the code range.
    m_Notes.ShowApNote(m_Chip.CHIP_ID);
    ASSERT_EQ(1u, m_Session.notes.size());
    // Items are numbered from 1, and each ends with a line end.
    EXPECT_EQ(std::string("1. ") + kF20Code + "\n", m_Session.notes[0].text);

    // A member whose file is missing ends the family there.
    SetMaxFrequency("OZ51F20", "16M");
    platform::RemoveFile(m_Folder.OptionPath("OZ51F40"));
    ChipFamilyValues family;
    // The family is walked in list order and stops at the first missing description. The third
    // chip is left out although its file is present.
    m_Notes.CollectFamilyValues(0x7A1020, "[MAX_SYSFREQ]", family);
    EXPECT_EQ((std::vector<std::string>{"OZ51F20"}), family.names);
    EXPECT_EQ((std::vector<std::string>{"16M"}), family.values);
    // Cleared so the next call's result is seen on its own.
    family = {};
    m_Notes.CollectFamilyValues(0x582700, "[MAX_SYSFREQ]", family);  // a family the notes leave out
    EXPECT_TRUE(family.names.empty());
}

// With customisation on only the flagged model counts, under its replacement name, read deciphered.
TEST_F(ChipNotesTest, CustomisedFamily)
{
    Select("OZ51F20", false);
    m_Session.m_Custom.bEnable = 1;
    m_Session.m_Custom.bNameChange = 1;
    // Only the third chip's description is written enciphered here.
    m_Folder.WriteDescription("OZ51F60", ReadFile(SourcePath("Option/OZ51F60.ozd")), true);
    EXPECT_EQ("System Clock frequency Suggestion:\n\tA. OZ51F60\t-- less than 8MHz.", Note(CChipNotes::kFrequency));
    // Deciphered copies must not stay in the work folder.
    EXPECT_TRUE(FilesIn(m_Work.Path()).empty());
    platform::RemoveFile(m_Folder.OptionPath("OZ51F60"));
    // Without its file the family is empty, and so is the note.
    EXPECT_EQ("", Note(CChipNotes::kFrequency));
}

TEST_F(ChipNotesTest, ApNoteTextsOfTheChipList)
{
    Select("OZ51F20", false, true);
    // Chip-list notes give frequency lines of the form "A.name\t-value".
    EXPECT_EQ("System Clock frequency Suggestion:\n\tA.OZ51F20\t-16MHz at most\n\tB.OZ51F40\t-24MHz at most\n\t"
              "C.OZ51F60\t-8MHz at most",
              Note(CChipNotes::kFrequency));
    // The IAPWE note puts the selected chip's name before its chip-list text.
    EXPECT_EQ("OZ51F20 IAPWE must be set for IAP writes.", Note(CChipNotes::kIapWrite));
    // Each chip's own entry speaks for it, whatever kind of the family it is.
    const struct {
        const char* chip;
        const char* code;
        const char* pins;
        const char* voltage;
    } own[] = {
        {"OZ51F20", "0x0083-0x3BFF, 0x3E00-0x3FEF\n\t0x0000-0x007A, 0x0083-0x3FEF", "P1.6/P1.7",
         "3.3V: up to 8MHz; 5.0V: up to 16MHz"},
        {"OZ51F40", "0x0083-0x7BFF, 0x7E00-0x7FEF\n\t0x0000-0x007A, 0x0083-0x7FEF", "P3.0/P3.1", "2.7V to 5.5V"},
        {"OZ51F60", "0x0083-0x1BFF, 0x1E00-0x1FEF\n\t0x0000-0x007A, 0x0083-0x1FEF", "P1.0/P1.1 or P1.2/P1.3", ""},
    };
    for (const auto& c : own) {
        Select(c.chip, false, true);
        // Each code-range note names both of the chip's ranges and ends with a line end.
        EXPECT_EQ(std::string("Code Range:\n\t0x0000-0x007A, ") + c.code + "\n", Note(CChipNotes::kCodeRange))
            << c.chip;
        EXPECT_EQ(std::string("In ICE mode, do not use ") + c.pins + ".", Note(CChipNotes::kIcePins)) << c.chip;
        EXPECT_EQ(c.voltage, Note(CChipNotes::kVoltage)) << c.chip;
    }

    CXmlDocument doc;
    const std::string xml = "<ChipInfo><ChipList><OZ51F60><InsideID><Default>7A1060</Default></InsideID>"
                            "</OZ51F60></ChipList></ChipInfo>";
    // A chip list holding only the third chip gives a frequency note of one line.
    ASSERT_EQ(0, doc.LoadFromMemory(xml.data(), xml.size()));
    m_Session.strChip = "OZ51F60";
    ASSERT_TRUE(m_Chip.LoadChipList(doc));
    EXPECT_EQ("System Clock frequency Suggestion:\n\tA.OZ51F60\t-8MHz at most", Note(CChipNotes::kFrequency));
}

TEST_F(ChipNotesTest, MessageTableNotes)
{
    // Keys are looked up both under the chip's own name and under its ID-map tags.
    m_Session.UseMessages({{"SystemFrequencySuggest", "Clock:"},
                           {"OZ51F60_Frequency", "Group %s up to 8MHz"},
                           {"OZ51F60_CodeRange", "%sdebug 0-1BFF%s;%sdownload 0-1FEF%s"},
                           {"OZ51F60_IICPin", "Keep P1.0 free"},
                           {"SystemFrequency0001001", "%s: 16MHz"},
                           {"SystemFrequency0001002", "%s: 24MHz"},
                           {"SystemFrequency0001003", "%s: 8MHz"},
                           {"Enable_IAPWE0001001", "%s need IAPWE"},
                           {"Enable_IAPWE0001003", "%s must set IAPWE"},
                           {"CodeRange00010", "%sA%sB%sC%sD"},
                           {"IIC_PIN00010", "Pins P1.6/P1.7"},
                           {"ICENoPWRSAV00010", "No PWRSAV"},
                           {"VoltageSuggest00010", "3.3V or 5V"}});
    // The chip's own Message record.
    Select("OZ51F60", true);
    EXPECT_EQ("Clock:\n\tGroup OZ51F60 up to 8MHz", Note(CChipNotes::kFrequency));
    // With tabs on every %s in the code-range text becomes a tab; with tabs off it becomes
    // nothing.
    EXPECT_EQ("\tdebug 0-1BFF\t;\tdownload 0-1FEF\t", Note(CChipNotes::kCodeRange));
    EXPECT_EQ("debug 0-1BFF;download 0-1FEF", Note(CChipNotes::kCodeRange, false));
    EXPECT_EQ("Keep P1.0 free", Note(CChipNotes::kIcePins));
    // The chip's own record has no voltage key, so that note is empty.
    EXPECT_EQ("", Note(CChipNotes::kVoltage));

    // The ID maps of the chip list.
    Select("OZ51F20", true);
    // Each chip's line uses the key of its ID-map tag, for example SystemFrequency0001001 for the
    // first chip.
    EXPECT_EQ("Clock:\n\tA.OZ51F20: 16MHz\n\tB.OZ51F40: 24MHz\n\tC.OZ51F60: 8MHz", Note(CChipNotes::kFrequency));
    // The chips that have an Enable_IAPWE key are joined with a slash and filled into the 0001003
    // text.
    EXPECT_EQ("OZ51F20/OZ51F60 must set IAPWE", Note(CChipNotes::kIapWrite));
    EXPECT_EQ("ABCD", Note(CChipNotes::kCodeRange, false));
    EXPECT_EQ("Pins P1.6/P1.7", Note(CChipNotes::kIcePins));
    EXPECT_EQ("No PWRSAV", Note(CChipNotes::kPowerSave));
    EXPECT_EQ("3.3V or 5V", Note(CChipNotes::kVoltage));
    m_Chip.CHIP_ID = 0x123456;  // a family the maps do not know
    EXPECT_EQ("", Note(CChipNotes::kVoltage));

    // A text whose placeholders do not fit its arguments gives an empty note, and so does a
    // missing key.
    m_Session.UseMessages({{"SystemFrequencySuggest", "Clock:"}, {"SystemFrequency0001001", "%s %s %n"}});
    m_Chip.CHIP_ID = 0x7A1020;
    EXPECT_EQ("", Note(CChipNotes::kFrequency));  // a key is missing
    EXPECT_EQ("", Note(CChipNotes::kCodeRange));
}

// The code-range note of every listed chip, from each source a chip's data may choose and in each
// language of the message file, names only addresses of that chip's own layout: the debug vector's
// neighbours, the ICE monitor's edges, the code end and the last flash byte. A chip that shares its
// ID family's key must not show a sibling's ranges.
TEST_F(ChipNotesTest, EveryListedChipsCodeRangeNoteNamesItsOwnLayout)
{
    Select("OZ51F20", true);
    const std::vector<ChipListItem> chips = ToVector(m_Chip.ChipList);
    ASSERT_EQ(3u, chips.size());
    const struct {
        const char* what;
        bool bUseLanguage;
        bool bApNotes;
    } sources[] = {{"message table", true, false}, {"chip-list note", false, true}, {"built-in", false, false}};
    // Three language IDs of the message file.
    for (unsigned short nLangId : {1028, 2052, 1033}) {
        m_Session.UseMessageFile(HX_SOURCE_DIR "/testdata/messages/Halvorin.ozt", nLangId);
        for (const ChipListItem& item : chips) {
            for (const auto& source : sources) {
                SCOPED_TRACE(item.strName + ", " + source.what + ", language " + std::to_string(nLangId));
                Select(item.strName, source.bUseLanguage, source.bApNotes);
                // The addresses the note may name, taken from the loaded chip's own layout.
                const std::set<unsigned> layout = {0,
                                                   m_Chip.VECTOR - 1,
                                                   m_Chip.VECTOR + 8,
                                                   m_Chip.SADDR_ICE - 1,
                                                   m_Chip.SADDR_ICE,
                                                   m_Chip.EADDR_ICE,
                                                   m_Chip.EADDR_ICE + 1,
                                                   m_Chip.unCodeEndAddr,
                                                   m_Chip.unFlashSize - 1};
                const std::string text = Note(CChipNotes::kCodeRange, false);
                std::set<unsigned> named;
                // Every number after "0x" is read as hex; strtoul stops at the first character
                // that is not hex.
                for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
                    named.insert(static_cast<unsigned>(std::strtoul(text.c_str() + at + 2, nullptr, 16)));
                // The code end must appear, and no other address outside the layout may.
                EXPECT_TRUE(named.count(m_Chip.unCodeEndAddr)) << text;
                for (unsigned a : named)
                    EXPECT_TRUE(layout.count(a)) << platform::Format("0x%04X in: ", a) << text;
            }
        }
    }
}

TEST_F(ChipNotesTest, ShowingAndPrinting)
{
    Select("OZ51F20", false);
    m_Session.UseMessages({{"DontShowNextTime", "Do not show this again"}});
    const std::string frequency = Note(CChipNotes::kFrequency);

    // The AP note holds the frequency item, then the code range, with the caption from
    // DontShowNextTime and kind 1.
    m_Notes.ShowApNote(m_Chip.CHIP_ID);
    ASSERT_EQ(1u, m_Session.notes.size());
    EXPECT_EQ("AP Note : ", m_Session.notes[0].title);
    EXPECT_EQ("1. " + frequency + "\n2. " + kF20Code + "\n", m_Session.notes[0].text);
    EXPECT_EQ("Do not show this again", m_Session.notes[0].caption);
    EXPECT_EQ(1, m_Session.notes[0].kind);
    // With bShowApMessage off no note is added. The flag is set back at once so that later tests
    // see it on.
    bShowApMessage = 0;
    m_Notes.ShowApNote(m_Chip.CHIP_ID);
    bShowApMessage = 1;
    EXPECT_EQ(1u, m_Session.notes.size());

    m_Notes.ShowIceModeNote(m_Chip.CHIP_ID);  // ICE_MESS off
    m_Session.m_bIceMess = 1;
    // With m_bIceMess set, the ICE-mode note holds the pin and power-save items and has kind 0.
    m_Notes.ShowIceModeNote(m_Chip.CHIP_ID);
    ASSERT_EQ(2u, m_Session.notes.size());
    EXPECT_EQ("ICE Mode Note : ", m_Session.notes[1].title);
    EXPECT_EQ(std::string("1. ") + kF20Pins + "\n2. " + kPowerSave, m_Session.notes[1].text);
    EXPECT_EQ(0, m_Session.notes[1].kind);

    // Printing appends the frequency, voltage, pin and IAPWE items to the host text, in that
    // order.
    m_Notes.PrintApNote(m_Chip.CHIP_ID);
    EXPECT_EQ("AP Note : \n1. " + frequency + "\n2. " + kF20Voltage + "\n3. " + kF20Pins +
                  "\n4. OZ51F20/OZ51F60 need to enable IAPWE for IAP write.\n",
              m_Session.host);

    Select("OZ51F60", false);  // no voltage note, and its pins
    m_Session.host.clear();
    m_Notes.PrintApNote(m_Chip.CHIP_ID);
    EXPECT_EQ(std::string::npos, m_Session.host.find("Operating voltage"));
    // With no voltage item, the pin item moves up to number 2.
    EXPECT_NE(std::string::npos, m_Session.host.find("\n2. In ICE mode"));

    Select("OZ51F40", false);  // no "ICE Mode" menu: no pin item, no ICE mode note
    m_Session.host.clear();
    m_Notes.PrintApNote(m_Chip.CHIP_ID);
    EXPECT_EQ(std::string::npos, m_Session.host.find("ICE mode"));
    // Even with m_bIceMess still set, this chip gets no ICE-mode note.
    m_Notes.ShowIceModeNote(m_Chip.CHIP_ID);
    EXPECT_EQ(2u, m_Session.notes.size());
}
