/*
 * Tests for CFlowControl, which reads flash-download step items from a chip-info defaults document
 * and a chip description, formats one item line, and writes the step table back into a chip
 * description file. The Flow fixture writes both XML texts into a temporary folder and loads them
 * into the session's two documents. It then binds the flow object to the session and reads the
 * flow, so every test starts from a freshly loaded pair. The writer tests then read the file back
 * as text and pass its XML part through xmllint.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "FlashTestSession.h"
#include "RunTool.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace {

using flashtest::CFlashTestSession;

// The defaults give an alignment of 40 and two items whose attribute values cover the forms the
// reader must handle: Y and N flags, a numeric field holding "abc", a lowercase "y", and a second
// item that leaves most attributes out.
const char* const kDefaults =
    "<ChipInfo>\n"
    "\t<FlowControl>\n"
    "\t\t<AlignmentLenght>40</AlignmentLenght>\n"
    "\t\t<DownloadFlash StopFlow=\"0\">\n"
    "\t\t\t<Item Name= \"InitialTarget_ReadID\" Enable=\"Y\" IsChangeHardwareReset=\"Y\" EnterWriterMode=\"Y\" "
    "HardwareReset=\"N\" SoftwareReset=\"N\" IsChangeICROM_DLTIME=\"0\" ICROM_DLTIME=\"abc\" ForceICE_MODE=\"1\" "
    "DelayTime_HardwareReset=\"0\" />\n"
    "\t\t\t<Item Name= \"Erase_Write_0\" Enable=\"y\" EnterWriterMode=\"Y\" ICROM_DLTIME=\"25\" />\n"
    "\t\t</DownloadFlash>\n"
    "\t</FlowControl>\n"
    "</ChipInfo>\n";

struct Flow : ::testing::Test {
    CFlashTestSession session;
    // Declared after session, so the reference is bound to a member that already exists; each test
    // reads the flow state through it.
    CFlowControl& flow = session.m_FlowControl;
    platform::ScopedTempFolder tmp{"hxflow"};

    // Loads both documents before binding and reading, so ReadFlowControl sees the pair given
    // here; a later call overwrites the same two files and reads again.
    void Load(const std::string& chipInfo, const std::string& chipDescription)
    {
        ASSERT_TRUE(platform::WriteTextFile(tmp / "info.xml", chipInfo));
        ASSERT_TRUE(platform::WriteTextFile(tmp / "chip.ozd", chipDescription));
        ASSERT_EQ(0, session.m_ChipInfoXml.Load(tmp / "info.xml"));
        ASSERT_EQ(0, session.m_Chip.m_Document.Load(tmp / "chip.ozd"));
        flow.Bind(&session);
        flow.ReadFlowControl();
    }
    // Joins the item names, each followed by ';', so two items give "A;B;" and an empty list gives
    // "".
    std::string Names(const CSafeVector<FlowStepItem>& list)
    {
        std::string s;
        for (int i = 0; i < list.GetSize(); ++i)
            s += list.GetAt(i).Name + ";";
        return s;
    }
    // xmllint on the XML part of a chip description (the bracket keys follow the document element).
    bool WellFormed(const std::string& path)
    {
        std::string text;
        if (!platform::ReadFileBytes(path, text))
            return false;
        // A chip description carries bracket-key sections after its document element, so only the
        // text up to and including "</ChipInfo>" (11 characters, hence end + 11) is checked as
        // XML.
        const size_t end = text.find("</ChipInfo>");
        if (end == std::string::npos || !platform::WriteFileBytes(tmp / "part.xml", text.substr(0, end + 11)))
            return false;
        // xmllint with --noout prints nothing and exits 0 only for a well-formed file.
        return testtool::RunTool({"xmllint", "--noout", tmp / "part.xml"}) == 0;
    }
};

TEST_F(Flow, ReadsTheDefaultsAndTheirValueForms)
{
    Load(kDefaults, "<ChipInfo>\n</ChipInfo>\n");
    EXPECT_EQ(40, flow.m_nAlignment);
    // The second item is read from m_Steps as well, so with no FlowControl block in the chip
    // description the steps are the defaults.
    ASSERT_EQ(2, flow.m_Defaults.GetSize());
    const FlowStepItem a = flow.m_Steps.GetAt(0);
    EXPECT_EQ("InitialTarget_ReadID", a.Name);
    EXPECT_EQ(1, a.Enable);
    EXPECT_EQ(1, a.IsChangeHardwareReset);
    EXPECT_EQ(0, a.HardwareReset);
    EXPECT_EQ(1, a.ForceICE_MODE);
    // A non-numeric value reads as 0 rather than failing the load.
    EXPECT_EQ(0, a.ICROM_DLTIME);  // "abc"
    const FlowStepItem b = flow.m_Steps.GetAt(1);
    EXPECT_EQ(0, b.Enable);  // "y" is not "Y"
    EXPECT_EQ(25, b.ICROM_DLTIME);
    EXPECT_EQ(0, b.IsChangeHardwareReset);  // absent
    // The working table starts as a copy of the steps, shown here by equal name lists.
    EXPECT_EQ(Names(flow.m_Steps), Names(flow.m_Working));
}

TEST_F(Flow, ChipDescriptionOverridesUnlessItStopsTheFlow)
{
    const std::string own = "<ChipInfo><FlowControl><DownloadFlash StopFlow=\"%s\">"
                            "<Item Name=\"Verify_FlashRom\" Enable=\"Y\" /></DownloadFlash></FlowControl></ChipInfo>\n";
    // StopFlow="0": the chip description's own list replaces the steps, while m_Defaults still
    // holds the two default items.
    Load(kDefaults, platform::Format(own.c_str(), "0"));
    EXPECT_EQ("Verify_FlashRom;", Names(flow.m_Steps));
    EXPECT_EQ("InitialTarget_ReadID;Erase_Write_0;", Names(flow.m_Defaults));

    // The same files are rewritten with StopFlow="1", and then the steps fall back to the
    // defaults.
    Load(kDefaults, platform::Format(own.c_str(), "1"));
    EXPECT_EQ("InitialTarget_ReadID;Erase_Write_0;", Names(flow.m_Steps));
}

TEST_F(Flow, ItemLineAlignsAndAlwaysSeparatesTheAttributes)
{
    FlowStepItem item;
    item.Name = "Final_Reset_Chip";
    item.Enable = 1;
    item.ICROM_DLTIME = 30;
    std::string line;
    // With width 40 the padding puts "Enable" at offset 40: three tabs, "<Item Name= " (12
    // characters) and the quoted name (18) make 33, and seven spaces follow. Every attribute is
    // written, unset ones as "N" or "0".
    CFlowControl::FormatItemLine(item, line, 40);
    EXPECT_EQ("\t\t\t<Item Name= \"Final_Reset_Chip\"       Enable=\"Y\" IsChangeHardwareReset=\"N\" "
              "EnterWriterMode=\"N\" HardwareReset=\"N\" SoftwareReset=\"N\" IsChangeICROM_DLTIME=\"0\" "
              "ICROM_DLTIME=\"30\" ForceICE_MODE=\"0\" DelayTime_HardwareReset=\"0\" />",
              line);
    item.Name = std::string(30, 'N');
    // A name longer than the width still gets exactly one space before Enable.
    CFlowControl::FormatItemLine(item, line, 20);
    EXPECT_NE(std::string::npos, line.find(std::string(30, 'N') + "\" Enable=\"Y\""));
    item.Name = "a\"b<c&d";
    CFlowControl::FormatItemLine(item, line, 0);
    // Width 0 adds no padding, and the quote, '<' and '&' in the name come out as XML entities.
    EXPECT_NE(std::string::npos, line.find("Name= \"a&quot;b&lt;c&amp;d\" Enable"));
}

TEST_F(Flow, WriterRewritesOnlyTheItemLinesItNames)
{
    // A comment naming a step, and an item without a name, stay as they are.
    const std::string chip = "<?xml version=\"1.0\"?>\n"
                             "<ChipInfo>\n"
                             "<!-- Erase_Write_0 is tuned below -->\n"
                             "\t<FlowControl>\n"
                             "\t\t<DownloadFlash>\n"
                             "\t\t\t<Item Enable=\"N\" />\n"
                             "\t\t\t<Item Name= \"Erase_Write_0\" Enable=\"N\" />\n"
                             "\t\t</DownloadFlash>\n"
                             "\t</FlowControl>\n"
                             "</ChipInfo>\n"
                             "[FLASHSIZE]\n8000\n";
    Load(kDefaults, chip);
    // The debug page's edit: Erase_Write_0 enabled; an unnamed item in the table too.
    FlowStepItem unnamed;
    flow.m_Steps.Add(unnamed);
    // Erase_Write_0 is at index 1 in both the defaults and this chip description; the unnamed item
    // goes on the end of the table.
    FlowStepItem e = flow.m_Working.GetAt(1);
    e.Enable = 1;
    flow.m_Working.SetAt(1, e);
    flow.m_Working.Add(unnamed);
    flow.m_Steps = flow.m_Working;

    const std::string path = tmp / "chip.ozd";
    // The expected text has CRLF line ends throughout. The comment, the unnamed item and the
    // bracket-key tail survive unchanged, while the named item is rewritten aligned to width 40
    // (15 + 10 spaces after "\t\t\t<Item Name= ").
    ASSERT_TRUE(flow.WriteFlowControlXml(path.c_str()));
    std::string after;
    ASSERT_TRUE(platform::ReadFileBytes(path, after));
    EXPECT_NE(std::string::npos, after.find("<!-- Erase_Write_0 is tuned below -->\r\n"));
    EXPECT_NE(std::string::npos, after.find("\t\t\t<Item Enable=\"N\" />\r\n"));
    EXPECT_NE(std::string::npos, after.find("<Item Name= \"Erase_Write_0\""));
    EXPECT_NE(std::string::npos, after.find("\"Erase_Write_0\"          Enable=\"Y\""));
    EXPECT_NE(std::string::npos, after.find("[FLASHSIZE]\r\n8000\r\n"));
    EXPECT_TRUE(WellFormed(path));
}

TEST_F(Flow, WriterInsertsTheBlockInsideTheDocumentElement)
{
    // This chip description has no FlowControl block, so the writer has to add one before
    // "</ChipInfo>"; reading it back yields the default steps.
    Load(kDefaults, "<ChipInfo><Name>x</Name></ChipInfo>\n[FLASHSIZE]\n8000\n");
    const std::string path = tmp / "chip.ozd";
    ASSERT_TRUE(flow.WriteFlowControlXml(path.c_str()));
    EXPECT_TRUE(WellFormed(path));
    CXmlDocument doc;
    ASSERT_EQ(0, doc.Load(path));
    CSafeVector<FlowStepItem> items;
    ASSERT_TRUE(flow.ReadFlowItems(doc, items));
    EXPECT_EQ("InitialTarget_ReadID;Erase_Write_0;", Names(items));
}

TEST_F(Flow, WriterLeavesAFileWithoutEndTagOrXmlAlone)
{
    Load(kDefaults, "<Other>\n</Other>\n");
    const std::string path = tmp / "chip.ozd";
    // Without a "</ChipInfo>" the write fails, and the file keeps the CRLF text WriteTextFile gave
    // it.
    EXPECT_FALSE(flow.WriteFlowControlXml(path.c_str()));
    std::string after;
    ASSERT_TRUE(platform::ReadFileBytes(path, after));
    EXPECT_EQ("<Other>\r\n</Other>\r\n", after);

    ASSERT_TRUE(platform::WriteTextFile(path, "not xml <"));
    // Text that is not XML, and a file that does not exist, both make the write return false.
    EXPECT_FALSE(flow.WriteFlowControlXml(path.c_str()));
    EXPECT_FALSE(flow.WriteFlowControlXml((tmp / "missing.ozd").c_str()));
}

}  // namespace
