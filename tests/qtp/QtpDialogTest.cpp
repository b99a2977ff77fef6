// The QTP form dialog against the sample project set up with the fixture driver folder: the burn files
// come from the driver's own burn-file maker, and are read back for the expected values by the burn
// tests' record splitter; the forms are read back by an outside reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "BurnTestSupport.h"
#include "QtpDialogCases.h"
#include "QtpTestSupport.h"
#include "SetupFixture.h"
#include "TestEnv.h"
#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPaths.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectPaths.h"
#include "platform/Format.h"
#include "platform/TextFile.h"
#include "platform/docx/ZipPackage.h"
#include "platform/proc/StartProgram.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/UiScript.h"
#include "qtp/DlgQTP.h"
#include "qtp/QtpBurnData.h"
#include "qtp/QtpForm.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

// Data records of the burn files of the fixture chips: the burn image in 16-byte records.
unsigned DataRecords(const std::string& chip)
{
    // The count rounds the image size up to whole 16-byte records. For OZ51F20, (0x4000 + 4 + 15)
    // / 16 = 16403 / 16 = 1025 records; for OZ51F40, 0x8000 / 16 = 2048; for any other chip,
    // (0x2000 + 2 + 15) / 16 = 513.
    if (chip == "OZ51F20")
        return (0x4000 + 4 + 15) / 16;  // options after the flash
    if (chip == "OZ51F40")
        return 0x8000 / 16;
    return (0x2000 + 2 + 15) / 16;
}

// Fixture over setuptest::SetupTest that owns at most one QTP dialog at a time and builds burn
// files with the session's own burn-file maker.
class QtpDialogTest : public setuptest::SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        // These variables are cleared so that, by default, no viewer and no graphical session is
        // found; only the test that wants a viewer sets one.
        for (const char* name : {"HALVORIN_DOCUMENT_VIEWER", "DISPLAY", "WAYLAND_DISPLAY"})
            ::unsetenv(name);
    }
    void TearDown() override
    {
        // The dialog is given &g_OzmiInfo when it is built, so it is destroyed before the base
        // fixture tears down.
        m_pDlg.reset();
        SetupTest::TearDown();
    }

    void SetUpSession()
    {
        // Make mode is set before InitSession, which must return 0. The journal is then cleared so
        // that Boxes and Journal show only what the test itself causes.
        g_OzmiInfo.m_bMakeMode = 1;
        ASSERT_EQ(0, g_OzmiInfo.InitSession());
        ClearJournal();
    }

    // The opener's empty-chip burn file of a chip, with the option bytes the test chooses.
    void MakeBurnFile(const std::string& chip, const std::string& path,
                      const std::vector<std::pair<int, BYTE>>& options = {}, int flags = CBurnFileMaker::eMakeEmptyChip)
    {
        CIcInfo ic;
        ic.AttachSession(&g_OzmiInfo);
        // LoadChipDescription must return 1 for the chip's description in the driver folder.
        ASSERT_EQ(1, LoadChipDescription(ic, ChipDescriptionPath(gstrDriverFolder, chip)));
        // The ICE option bytes are loaded first, and only the indexes listed in `options` are
        // overwritten in SYSCFG.
        ic.LoadIceOptionBytes();
        for (const auto& [index, value] : options)
            ic.SYSCFG[index] = value;
        // The default flags make the empty-chip file; tests pass 0 for a file that is not the
        // empty-chip one.
        ASSERT_EQ(CBurnFileMaker::eBurnMade,
                  g_OzmiInfo.m_BurnFileMaker.MakeBurnFile(&ic, path.c_str(), gstrOutputBase.c_str(), flags));
    }
    // In empty-chip mode the dialog starts out showing this path.
    std::string EmptyBurnFile() const { return gstrOutputBase + "_Empty.ozmi"; }

    // The information block of a burn file as the file holds it.
    std::vector<BYTE> InfoOf(const std::string& path, const std::string& chip)
    {
        // The split uses the chip's record count from DataRecords, so `info` holds what follows
        // the burn image.
        return burntest::SplitBurnFile(burntest::ReadFile(path), DataRecords(chip)).info;
    }

    CDlgQTP& Open(const std::string& chip)
    {
        // Assigning the new dialog destroys any one opened earlier, so each test step starts from
        // a fresh dialog.
        m_pDlg = std::make_unique<CDlgQTP>(&g_OzmiInfo);
        m_pDlg->m_strChip = chip;
        // EXPECT rather than ASSERT is used because the method must return a reference.
        EXPECT_TRUE(m_pDlg->Create());
        return *m_pDlg;
    }
    // Every row of the options list box, each ending in "\r\n".
    std::vector<std::string> OptionLines() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < m_pDlg->GetCount(IDC_QTP_OPTIONS); ++i)
            lines.push_back(m_pDlg->GetLBText(IDC_QTP_OPTIONS, i));
        return lines;
    }
    // Looks up the session's message text for `key`, so expectations follow the same texts the
    // dialog uses.
    std::string Text(const char* key) const { return g_OzmiInfo.MessageText(key); }

    std::unique_ptr<CDlgQTP> m_pDlg;
};

TEST_F(QtpDialogTest, ShowsTheEmptyChipBurnFileOfTheSelectedChip)
{
    SetUpSession();
    // Option byte 0 of the burn file is set to 0x10.
    MakeBurnFile("OZ51F20", EmptyBurnFile(), {{0, 0x10}});
    CDlgQTP& dlg = Open("OZ51F20");

    // A passing check shows no message box.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ("OZ51F20", dlg.GetDlgItemText(IDC_QTP_CHIP));
    EXPECT_FALSE(dlg.IsWindowEnabled(IDC_QTP_CHIP));
    EXPECT_FALSE(dlg.IsWindowEnabled(IDC_QTP_PROTECT));
    EXPECT_EQ(BST_CHECKED, dlg.IsDlgButtonChecked(IDC_QTP_EMPTY_CHIP));
    EXPECT_EQ(BST_UNCHECKED, dlg.IsDlgButtonChecked(IDC_QTP_PROGRAM_CHIP));
    EXPECT_EQ("Default", dlg.GetDlgItemText(IDC_QTP_FREQUENCY));
    EXPECT_EQ(EmptyBurnFile(), dlg.GetDlgItemText(IDC_QTP_FILE));

    // The chip's ID opens the information block right after the burn image (here the flash and the
    // option bytes after it); its bytes 5 and 6 are the checksum.
    const std::vector<BYTE> info = InfoOf(EmptyBurnFile(), "OZ51F20");
    ASSERT_EQ(16u, info.size());
    EXPECT_EQ((std::vector<BYTE>{0x7A, 0x10, 0x20}), std::vector<BYTE>(info.begin(), info.begin() + 3));
    // The checksum is shown as four upper-case hex digits, with byte 5 as the high byte and byte 6
    // as the low byte: bytes 0x12 and 0x34 would show as "1234".
    EXPECT_EQ(platform::Format("%04X", info[5] << 8 | info[6]), dlg.GetDlgItemText(IDC_QTP_CHECKSUM));

    const std::vector<std::string> lines = OptionLines();
    // "On Chip CRC16" names option byte 6, past the chip's four: it is left out.
    ASSERT_EQ(8u, lines.size());
    // Lines sort by their two-digit menu number. The numbers keep the menu positions, so a
    // left-out menu leaves a gap: the seventh line is "08.".
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    EXPECT_EQ("01. ICE Mode:4-Wire\r\n", lines[0]);
    EXPECT_EQ("04. WDT:Disable\r\n", lines[3]);
    EXPECT_EQ("08. MOVC Lock:Normal\r\n", lines[6]);

    // The file-name caption is a session format filled with "ozmi".
    EXPECT_EQ(platform::Format(Text("DlgQTPFileName").c_str(), "ozmi"), dlg.GetDlgItemText(5144));
    EXPECT_EQ(Text("DlgQTPCompany"), dlg.GetDlgItemText(5138));
    EXPECT_EQ(Text("DlgQTPChkProtect"), dlg.GetDlgItemText(IDC_QTP_PROTECT));
    // This caption is not replaced by a session text and stays as the template gives it.
    EXPECT_EQ("Code no", dlg.GetDlgItemText(5140));

    // The frequency's unit, and seven group boxes without an id that frame the customer's rows: each
    // order field lies in one of them, and they in the customer's box.
    const std::vector<ControlTemplate>& controls = dlg.Template().controls;
    std::vector<ControlTemplate> frames;
    for (const ControlTemplate& c : controls)
        if (c.type == ControlType::GroupBox && c.nId < 0)
            frames.push_back(c);
    ASSERT_EQ(7u, frames.size());
    // True when `inner`'s rectangle lies wholly inside `outer`'s, touching edges included.
    auto holds = [](const ControlTemplate& outer, const ControlTemplate& inner) {
        return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
            inner.y + inner.cy <= outer.y + outer.cy;
    };
    const auto customer = std::find_if(controls.begin(), controls.end(),
                                       [](const ControlTemplate& c) { return c.nId == IDC_QTP_CUSTOMER; });
    ASSERT_NE(controls.end(), customer);
    for (const ControlTemplate& frame : frames)
        EXPECT_TRUE(holds(*customer, frame)) << frame.nId;
    for (const ControlTemplate& c : controls) {
        if (c.type != ControlType::Edit && c.type != ControlType::ListBox && c.type != ControlType::CheckBox)
            continue;
        // Each edit, list box and check box in the whole template must lie in exactly one frame,
        // neither outside all of them nor in two overlapping ones.
        EXPECT_EQ(1, std::count_if(frames.begin(), frames.end(), [&](const ControlTemplate& f) { return holds(f, c); }))
            << c.nId;
    }
    const auto unit = std::find_if(controls.begin(), controls.end(), [](const ControlTemplate& c) {
        return c.nId < 0 && c.type == ControlType::Static && c.strText == "MHz";
    });
    ASSERT_NE(controls.end(), unit);
    const ControlTemplate& frequency = *std::find_if(
        controls.begin(), controls.end(), [](const ControlTemplate& c) { return c.nId == IDC_QTP_FREQUENCY; });
    // The unit sits two units to the right of the frequency field and two units lower than its
    // top.
    EXPECT_EQ(frequency.x + frequency.cx, unit->x - 2) << "right of the frequency";
    EXPECT_EQ(frequency.y + 2, unit->y);
}

TEST_F(QtpDialogTest, TheIapOptionByteComesFromTheInformationBlockAndTheEnd4KModeShowsNoChecksum)
{
    SetUpSession();
    // The page-lock settings apply only while the burn file is made. They are restored before the
    // dialog opens, so what it shows comes from the file.
    const BYTE lock12K = g_OzmiInfo.m_bPageLock12K;
    const BYTE lockEnd4K = g_OzmiInfo.m_bPageLockEnd4K;
    g_OzmiInfo.m_bPageLock12K = 0;
    g_OzmiInfo.m_bPageLockEnd4K = 1;
    MakeBurnFile("OZ51F40", EmptyBurnFile(), {{3, 0x02}});
    g_OzmiInfo.m_bPageLock12K = lock12K;
    g_OzmiInfo.m_bPageLockEnd4K = lockEnd4K;
    CDlgQTP& dlg = Open("OZ51F40");

    EXPECT_TRUE(Boxes().empty());
    // Option byte 3 of the chip appears as byte 7 of the information block.
    EXPECT_EQ(0x02, InfoOf(EmptyBurnFile(), "OZ51F40").at(7));
    // Only the IAP line is listed, without a number prefix.
    EXPECT_EQ((std::vector<std::string>{"Address range of IAP:Last 2K\r\n"}), OptionLines());
    EXPECT_EQ("FFFF", dlg.GetDlgItemText(IDC_QTP_CHECKSUM));
}

TEST_F(QtpDialogTest, MenusOfOptionBytesPastTheIapByteAreListedOnlyWhenTheyConcernIap)
{
    // The option file is edited in a copy of the driver folder, so the fixture's own driver stays
    // as it is.
    UseDriverCopy();
    const std::string ozd = Driver("lib/Option/OZ51F40.ozd");
    std::string text = burntest::ReadFile(ozd);
    const std::size_t from = text.find("[MENU]");
    const std::size_t to = text.find("[OPT_SADDR]");
    ASSERT_NE(std::string::npos, to);
    // Everything from "[MENU]" up to "[OPT_SADDR]" is replaced by five menus with their items,
    // first choices and switch rows.
    text.replace(from, to - from,
                 "[MENU]\nAddress range of IAP\nTrim 1\nTrim 3\nSpare IAP 4\nclock\n.\n"
                 "[ITEM]\nNo IAP area\x01Last 1K\x01Last 2K\x01Last 4K\nOff\x01On\nOff\x01On\nOff\x01On\nFast\x01Slow\n"
                 "[FIRST]\n11111\n"
                 "[DIPSWITCH]\n03 03 00 01 02 03\n01 01 00 01\n02 01 00 01\n02 02 00 02\n00 01 00 01\n");
    burntest::WriteFile(ozd, text);
    SetUpSession();
    MakeBurnFile("OZ51F40", EmptyBurnFile(), {{0, 0x01}, {1, 0x01}});
    Open("OZ51F40");

    // IapOptionIndex is 3: the menu of byte 3 ("Trim 3") is left out, the one of byte 4 concerns IAP.
    EXPECT_EQ((std::vector<std::string>{"01. Address range of IAP:No IAP area\r\n", "02. Trim 1:On\r\n",
                                        "04. Spare IAP 4:Off\r\n", "05. clock:Slow\r\n"}),
              OptionLines());
}

TEST_F(QtpDialogTest, ABurnFileOfAnotherChipIsNamedInEachModesMessage)
{
    SetUpSession();
    // Both burn files are made for OZ51F40, while the dialog below is opened for OZ51F20.
    MakeBurnFile("OZ51F40", EmptyBurnFile());
    MakeBurnFile("OZ51F40", gstrOutputBase + ".ozmi");
    CDlgQTP& dlg = Open("OZ51F20");

    EXPECT_EQ((std::vector<std::string>{setuptest::BoxOf(platform::Format(Text("ChipNotMatch").c_str(), ".ozmi"))}),
              Boxes());
    EXPECT_TRUE(OptionLines().empty());
    EXPECT_EQ("", dlg.GetDlgItemText(IDC_QTP_CHECKSUM));
    // A failed check leaves the captions as the template has them, whereas a passing check sets
    // them from the session's texts.
    EXPECT_EQ("寶號", dlg.GetDlgItemText(5138));  // the template's captions stay

    ClearJournal();
    // Switching to programmed-chip mode sets m_nChipMode to 1, shows the ".ozmi" file and reports
    // its mismatch with the mode's own message.
    ASSERT_TRUE(dlg.Click(IDC_QTP_PROGRAM_CHIP));
    EXPECT_EQ(1, dlg.m_nChipMode);
    EXPECT_EQ(gstrOutputBase + ".ozmi", dlg.GetDlgItemText(IDC_QTP_FILE));
    EXPECT_EQ((std::vector<std::string>{
                  setuptest::BoxOf(platform::Format(Text("DlgQTPMakeBurnFileWarning").c_str(), ".ozmi"))}),
              Boxes());
}

TEST_F(QtpDialogTest, TheCheckPassesWhenEitherChipOfASharedIdIsSelected)
{
    UseDriverCopy();
    // The copy gives OZ51F20X the same description, and so the same chip ID, as OZ51F20.
    fs::copy_file(Driver("lib/Option/OZ51F20.ozd"), Driver("lib/Option/OZ51F20X.ozd"));
    SetUpSession();
    ChipListItem twin = *_gIcInfo.ChipList.GetPointerAt(0);
    twin.strName = "OZ51F20X";
    // The twin is inserted as the chip list's first row, and it is removed again at the end
    // because _gIcInfo outlives this test.
    _gIcInfo.ChipList.InsertAt(0, twin);
    MakeBurnFile("OZ51F20", EmptyBurnFile());

    // The combo's search ignores case and starts after its first row.
    for (const char* chip : {"oz51f20", "OZ51F20X"}) {
        CDlgQTP& dlg = Open(chip);
        EXPECT_TRUE(Boxes().empty()) << chip;
        // The lower-case name is shown in the list's own spelling, while the twin shows as itself;
        // both pass the check against the OZ51F20 burn file.
        EXPECT_EQ(chip == std::string("oz51f20") ? "OZ51F20" : chip, dlg.GetDlgItemText(IDC_QTP_CHIP));
        EXPECT_EQ(8, dlg.GetCount(IDC_QTP_OPTIONS)) << chip;
    }
    _gIcInfo.ChipList.RemoveAt(0);
}

TEST_F(QtpDialogTest, ShortOrMissingBurnDataFailTheCheckQuietly)
{
    SetUpSession();
    // A single 4-byte data record is far shorter than the OZ51F20 image, so the file fails the
    // check.
    burntest::WriteFile(EmptyBurnFile(), ":0400000000000000FC\r\n:00000001FF\r\n");
    CDlgQTP& dlg = Open("OZ51F20");
    EXPECT_EQ((std::vector<std::string>{setuptest::BoxOf(platform::Format(Text("ChipNotMatch").c_str(), ".ozmi"))}),
              Boxes());
    EXPECT_EQ("", dlg.GetDlgItemText(IDC_QTP_CHECKSUM));

    ClearJournal();
    ASSERT_TRUE(dlg.Click(IDC_QTP_PROGRAM_CHIP));
    // No programmed-chip burn file was made, so switching mode reports the missing file.
    EXPECT_EQ((std::vector<std::string>{setuptest::BoxOf("Can't Find the file:\n" + gstrOutputBase + ".ozmi")}),
              Boxes());
}

TEST_F(QtpDialogTest, ABrowsedBurnFileIsReadAndChecked)
{
    SetUpSession();
    MakeBurnFile("OZ51F20", EmptyBurnFile());
    const std::string program = Project("Objects/picked.ozmi");
    // Flags 0 give a second OZ51F20 file whose checksum differs from the empty-chip one.
    MakeBurnFile("OZ51F20", program, {}, 0);
    CDlgQTP& dlg = Open("OZ51F20");
    const std::string emptySum = dlg.GetDlgItemText(IDC_QTP_CHECKSUM);

    // The script answers the "..." button's file dialog by typing `program` into its edit and
    // pressing OK.
    ASSERT_TRUE(SetScript(qtptest::BrowseScript(program)));
    ASSERT_TRUE(dlg.Click(IDC_QTP_BROWSE));
    EXPECT_EQ(program, dlg.GetDlgItemText(IDC_QTP_FILE));
    const std::vector<BYTE> info = InfoOf(program, "OZ51F20");
    EXPECT_EQ(platform::Format("%04X", info[5] << 8 | info[6]), dlg.GetDlgItemText(IDC_QTP_CHECKSUM));
    EXPECT_NE(emptySum, dlg.GetDlgItemText(IDC_QTP_CHECKSUM));

    // Cancelling the browse leaves the file already shown in place.
    ASSERT_TRUE(SetScript("cancel"));
    ASSERT_TRUE(dlg.Click(IDC_QTP_BROWSE));
    EXPECT_EQ(program, dlg.GetDlgItemText(IDC_QTP_FILE));
}

// A burn file that fails the check after one that passed: neither its view nor the form keeps what the
// earlier one showed, and OK makes no form of it. A file typed into the edit is checked at OK.
TEST_F(QtpDialogTest, AFailingBurnFileAfterAValidOneShowsNothingAndMakesNoForm)
{
    SetUpSession();
    MakeBurnFile("OZ51F20", EmptyBurnFile());
    const std::string other = Project("Objects/other.ozmi");
    MakeBurnFile("OZ51F40", other);
    const std::string program = Project("Objects/picked.ozmi");
    MakeBurnFile("OZ51F20", program, {}, 0);
    const std::string mismatch = setuptest::BoxOf(platform::Format(Text("ChipNotMatch").c_str(), ".ozmi"));
    struct Step {
        const char* name;
        std::function<void(CDlgQTP&)> act;
        std::vector<std::string> boxes;
    };
    const Step steps[] = {
        {"a burn file of another chip",
         [&](CDlgQTP& dlg) {
             ASSERT_TRUE(SetScript(qtptest::BrowseScript(other)));
             ASSERT_TRUE(dlg.Click(IDC_QTP_BROWSE));
         },
         {mismatch}},
        {"no programmed-chip burn file",
         [&](CDlgQTP& dlg) { ASSERT_TRUE(dlg.Click(IDC_QTP_PROGRAM_CHIP)); },
         {setuptest::BoxOf("Can't Find the file:\n" + gstrOutputBase + ".ozmi")}},
        {"a file typed that does not exist",
         [&](CDlgQTP& dlg) { dlg.SetDlgItemText(IDC_QTP_FILE, Project("none.ozmi")); },
         {}},
        {"the shown file made again for another chip", [&](CDlgQTP&) { MakeBurnFile("OZ51F40", EmptyBurnFile()); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        CDlgQTP& dlg = Open("OZ51F20");
        ASSERT_FALSE(OptionLines().empty());
        ASSERT_FALSE(dlg.GetDlgItemText(IDC_QTP_CHECKSUM).empty());
        ClearJournal();
        step.act(dlg);
        EXPECT_EQ(step.boxes, Boxes());
        // Whenever the act itself reported a failure, the options and the checksum must already be
        // cleared.
        if (!step.boxes.empty()) {
            EXPECT_TRUE(OptionLines().empty());
            EXPECT_EQ("", dlg.GetDlgItemText(IDC_QTP_CHECKSUM));
        }
        const std::string file = dlg.GetDlgItemText(IDC_QTP_FILE);
        ClearJournal();
        // At OK the dialog must stay open, report a failure, clear the view and write no form
        // beside the shown file.
        ASSERT_TRUE(dlg.Click(IDOK));
        EXPECT_TRUE(dlg.IsOpen());
        EXPECT_FALSE(Boxes().empty());
        EXPECT_TRUE(OptionLines().empty());
        EXPECT_EQ("", dlg.GetDlgItemText(IDC_QTP_CHECKSUM));
        EXPECT_FALSE(fs::exists(QtpFormPath(file)));
    }

    // A valid file typed over the shown one: the form takes its checksum, not the one shown before.
    MakeBurnFile("OZ51F20", EmptyBurnFile());
    CDlgQTP& dlg = Open("OZ51F20");
    dlg.SetDlgItemText(IDC_QTP_FILE, program);
    // "box no" answers the question of whether to show the form, so nothing is started.
    ASSERT_TRUE(SetScript("box no"));
    ASSERT_TRUE(dlg.Click(IDOK));
    EXPECT_FALSE(dlg.IsOpen());
    const std::vector<BYTE> info = InfoOf(program, "OZ51F20");
    const qtptest::FormCells read = qtptest::ReadFormCells(QtpFormPath(program));
    ASSERT_TRUE(read.bRead);
    EXPECT_EQ(program, read.At(5, 2));
    // Form cell (7,4) must carry the checksum read from `program`'s information block.
    EXPECT_EQ(platform::Format("%04X", info[5] << 8 | info[6]), read.At(7, 4));
}

TEST_F(QtpDialogTest, OkFillsTheFormBesideTheBurnFile)
{
    SetUpSession();
    MakeBurnFile("OZ51F20", EmptyBurnFile());
    CDlgQTP& dlg = Open("OZ51F20");
    for (const auto& t : qtptest::kTypedFields)
        ASSERT_TRUE(dlg.Type(t.id, t.text)) << t.id;
    const std::vector<std::string> lines = OptionLines();
    const std::string checksum = dlg.GetDlgItemText(IDC_QTP_CHECKSUM);

    ASSERT_TRUE(SetScript("box no"));
    ASSERT_TRUE(dlg.Click(IDOK));
    EXPECT_FALSE(dlg.IsOpen());
    EXPECT_EQ(IDOK, dlg.Result());
    // The form is placed beside the burn file, with "_QTP.docx" in place of ".ozmi".
    const std::string form = gstrOutputBase + "_Empty_QTP.docx";
    EXPECT_EQ(form, dlg.m_strOutFile);
    EXPECT_EQ((std::vector<std::string>{"\"Show QTP Form\" \"" +
                                        platform::Format(Text("DlgQTPCheckShowAPP").c_str(), form.c_str()) + "\""}),
              [&] {
                  std::vector<std::string> boxes = Boxes();
                  // Literal "\n" sequences are turned back into line ends before comparing with
                  // the formatted message.
                  for (std::string& b : boxes)  // the journal writes line ends as \n
                      for (std::size_t at; (at = b.find("\\n")) != std::string::npos;)
                          b.replace(at, 2, "\n");
                  return boxes;
              }());
    const std::vector<std::string> journal = Journal();
    EXPECT_EQ(1, std::count_if(journal.begin(), journal.end(), [](const std::string& line) {
                  // Exactly one journal line records the question answered with 7, the Windows
                  // IDNO value, because the script said "no".
                  return line.rfind("box \"Show QTP Form\" ", 0) == 0 && line.ends_with("\" [yes no] -> 7");
              }));

    const qtptest::FormCells read = qtptest::ReadFormCells(form);
    ASSERT_TRUE(read.bRead);
    EXPECT_EQ("OZ51F20 QTP 訂單 / QTP Order Form", read.strTitle);
    std::string options;
    for (const std::string& l : lines)
        options += l.substr(0, l.size() - 2) + "\n";
    // Cells the dialog fills take the typed text; (4,1) and (11,1) keep a label before it, and "%s
    // %n" goes in literally. Cells (1,1) and (8,1) keep the template's captions.
    const std::map<std::pair<int, int>, std::string> expected = {
        {{2, 2}, "Ozmi 客戶 Ltd."},
        {{2, 4}, "+886 3 555 0101"},
        {{3, 2}, "C-17"},
        {{3, 4}, "SOP16"},
        {{4, 1}, "Label on dice tray:\nLOT 7\nBIN A"},
        {{5, 2}, EmptyBurnFile()},
        {{6, 2}, "5.0V"},
        {{6, 4}, "Default"},
        {{6, 6}, "Scale"},
        {{7, 2}, "0001"},
        {{7, 4}, checksum},
        {{7, 5}, ""},
        {{9, 1}, options},
        {{10, 2}, "1.2"},
        {{10, 4}, "0.9"},
        {{11, 1}, "Other:\n50%s %n pcs"},
        {{1, 1}, "客戶 / Customer"},
        {{8, 1}, "系統組態 / System configuration"},
    };
    for (const auto& [cell, text] : expected)
        EXPECT_EQ(text, read.At(cell.first, cell.second)) << cell.first << "," << cell.second;
    EXPECT_TRUE(qtptest::ChangedParts(qtptest::BuiltTemplate(), form).empty());
    EXPECT_TRUE(qtptest::PackageIsWellFormed(form));
}

TEST_F(QtpDialogTest, YesShowsTheFormInTheUsersProgramOrSaysThereIsNone)
{
    SetUpSession();
    MakeBurnFile("OZ51F20", EmptyBurnFile());
    std::vector<std::vector<std::string>> started;
    // The hook records the program and its arguments, and returns true without starting anything.
    platform::proc::SetStartHook([&](const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> call{program};
        call.insert(call.end(), args.begin(), args.end());
        started.push_back(call);
        return true;
    });

    ::setenv("HALVORIN_DOCUMENT_VIEWER", "/opt/viewer/show", 1);
    ASSERT_TRUE(SetScript("ok; box yes"));
    // The script presses OK in the form dialog and then answers "yes" to showing the form.
    EXPECT_EQ(IDOK, RunQtpFormDialog(&g_OzmiInfo, "OZ51F20", gstrProjectBase, _gIcInfo.OPT_ICE, 4));
    const std::string form = gstrOutputBase + "_Empty_QTP.docx";
    // With a viewer named in the environment, it is started once with the form's path as its only
    // argument.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"/opt/viewer/show", form}}), started);

    // No viewer named and no graphical session: there is nothing to show the form with.
    ::unsetenv("HALVORIN_DOCUMENT_VIEWER");
    ClearJournal();
    ASSERT_TRUE(SetScript("ok; box yes"));
    EXPECT_EQ(IDOK, RunQtpFormDialog(&g_OzmiInfo, "OZ51F20", gstrProjectBase, _gIcInfo.OPT_ICE, 4));
    // The hook is cleared before the checks, so later tests start real programs again.
    platform::proc::SetStartHook({});
    EXPECT_EQ(1u, started.size());
    const std::vector<std::string> boxes = Boxes();
    // The first box is the show-form question and the second one says there is no program to show
    // the form with; the form was still written.
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(setuptest::BoxOf("你沒有獲得Word APP對象"), boxes[1]);
    EXPECT_TRUE(fs::exists(form));
}

TEST_F(QtpDialogTest, AFormThatCannotBeMadeIsReportedAndLeftOut)
{
    SetUpSession();
    MakeBurnFile("OZ51F20", EmptyBurnFile());
    const std::string form = gstrOutputBase + "_Empty_QTP.docx";
    const std::string program = m_strRun + "/ide/bin/ide";
    // QtpTemplatePath looks for the template in the folder above the program's own folder, here
    // beside "bin".
    const std::string tmpl = m_strRun + "/ide/QTP form1.docx";
    fs::create_directories(m_strRun + "/ide/bin");
    std::string error;
    // Row 1 has one cell and row 2 has two, so the form's cell (2,4) cannot be found.
    const std::string twoRows =
        "<?xml version=\"1.0\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p/><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr><w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc>"
        "</w:tr></w:tbl></w:body></w:document>";
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string box;
    } cases[] = {
        {"no template", [] {}, "Can't find the file:\n" + tmpl},
        {"form's place taken by a folder",
         [&] {
             fs::copy_file(qtptest::BuiltTemplate(), tmpl, fs::copy_options::overwrite_existing);
             fs::create_directories(m_strRun + "/taken/demo_QTP.docx");
             fs::copy_file(EmptyBurnFile(), m_strRun + "/taken/demo.ozmi", fs::copy_options::overwrite_existing);
             // A folder already sits at the form's path, so the form cannot be created there.
             m_pDlg->SetDlgItemText(IDC_QTP_FILE, m_strRun + "/taken/demo.ozmi");
         },
         "Can't create the file:\n" + m_strRun + "/taken/demo_QTP.docx"},
        {"template no document", [&] { burntest::WriteFile(tmpl, "not a package"); }, "文件打開失敗"},
        {"template too small",
         [&] {
             ASSERT_TRUE(platform::docx::WritePackage(tmpl, {{"word/document.xml", twoRows}}, error));
         },
         "The QTP form could not be made:\ntable 1 has no cell (2,4)"},
    };
    for (const auto& c : cases) {
        // Open comes before arrange because the second case types into the dialog through m_pDlg.
        CDlgQTP& dlg = Open("OZ51F20");
        dlg.m_strProgramPath = program;
        c.arrange();
        ClearJournal();
        ASSERT_TRUE(dlg.Click(IDOK));
        EXPECT_TRUE(dlg.IsOpen()) << c.name;
        EXPECT_EQ((std::vector<std::string>{setuptest::BoxOf(c.box)}), Boxes()) << c.name;
        // Each failure leaves the dialog open with exactly one box and writes no form beside the
        // default burn file.
        EXPECT_FALSE(fs::exists(form)) << c.name;
    }
}

TEST(QtpPathsTest, TemplateAndFormPaths)
{
    const struct {
        const char* program;
        const char* templ;
    } templates[] = {
        {"/opt/hx/UV4/ide", "/opt/hx/QTP form1.docx"},
        {"/opt/hx/Programs/ide", "/opt/hx/QTP form1.docx"},
        {"C:\\Tools\\IDE\\ide.exe", "C:/Tools/QTP form1.docx"},
        {"/ide", "/QTP form1.docx"},
    };
    for (const auto& t : templates)
        EXPECT_EQ(t.templ, QtpTemplatePath(t.program)) << t.program;
    const struct {
        const char* burn;
        const char* form;
    } forms[] = {
        {"/p/out/demo_Empty.ozmi", "/p/out/demo_Empty_QTP.docx"},
        {"/p/out/demo", "/p/out/demo_QTP.docx"},
        {"/p/v1.2/demo", "/p/v1.2/demo_QTP.docx"},
        {"C:\\a.b\\out\\demo.x.ozmi", "C:\\a.b\\out\\demo.x_QTP.docx"},
    };
    for (const auto& f : forms)
        EXPECT_EQ(f.form, QtpFormPath(f.burn)) << f.burn;
}

}  // namespace
