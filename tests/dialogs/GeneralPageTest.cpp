// The General page: the option list and its text file, the option number, the switches it writes,
// the Smart Option round trip with the changed row marked, and its file-making buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "chipdb/ChipSession.h"
#include "chipdb/IcInfo.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/DlgNotePicture.h"
#include "dialogs/DlgPageGeneral.h"
#include "dialogs/OptionMenus.h"
#include "platform/FileFault.h"
#include "platform/Path.h"
#include "platform/ui/UiScript.h"

using namespace dialogtest;
using namespace platform::ui;

namespace {

class GeneralPageTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Without a project option file the page starts from the chip's ICE option bytes.
        RemoveOptionFile();
    }
    // Opens the settings dialog (the General page shows first), runs the steps, then `check` on the
    // page, then cancels.
    void OnGeneral(const std::string& script, std::function<void(Dialog&)> check = {})
    {
        SetScript(script);
        if (check)
            AppendScriptCall([check](Dialog&) { check(Open(IDD_PAGE_GENERAL)); });
        AppendScript("cancel");
        RunSettingDialog();
        DropClosingCancel();
    }
    std::vector<std::string> Column(const Dialog& page, int col) const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < page.GetItemCount(IDC_GEN_OPTION_LIST); ++row)
            texts.push_back(page.GetItemText(IDC_GEN_OPTION_LIST, row, col));
        return texts;
    }
    std::string CfgwText() const { return setuptest::ReadText(Project("Objects/demo_CFGWText.txt")); }
};

const std::vector<std::string> kChoicesAtIce = {
    "5-Wire",           "5V mode", "16MHz",  "Disable", "Low Voltage Reset Enable",
    "No reserve range", "Disable", "Normal", "Disable"};

}  // namespace

TEST_F(GeneralPageTest, ListsTheOptionsTheIceBytesSelect)
{
    OnGeneral("", [&](Dialog& page) {
        EXPECT_EQ(page.GetCount(IDC_GEN_DEVICE), 3);
        EXPECT_EQ(page.GetLBText(IDC_GEN_DEVICE, page.GetCurSel(IDC_GEN_DEVICE)), "OZ51F20");
        EXPECT_EQ(page.GetColumnText(IDC_GEN_OPTION_LIST, 1), "Selected Function");
        EXPECT_EQ(Column(page, 0).front(), "01. ICE Mode : ");
        EXPECT_EQ(Column(page, 1), kChoicesAtIce);
        // The project keeps ATK disabled: the chip's ATK rule sets bit 3 of byte 1.
        EXPECT_EQ(page.GetDlgItemText(IDC_GEN_OPTION_NUM), "0B0F");
        EXPECT_EQ(page.GetDlgItemText(IDC_GEN_OPTION_NUM2), "");
        EXPECT_EQ(page.GetDlgItemText(IDC_GEN_MAKE_BURN), "Make *.ozmi");
    });
    EXPECT_EQ(_gIcInfo.SYSCFG[0], 0x0F);
    EXPECT_EQ(_gIcInfo.SYSCFG[1], 0x0B);
    // The reset copied the ICE bytes; the ATK bit is the chip rule's, set at each listing.
    EXPECT_EQ(g_OzmiInfo.m_SysCfg[0], 0x0F);
    EXPECT_EQ(g_OzmiInfo.m_SysCfg[1], 0x03);
    const std::string text = CfgwText();
    EXPECT_EQ(text.substr(0, 24), "01. ICE Mode\t5-Wire\r\n02.");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
    EXPECT_EQ(text.find("\r\r"), std::string::npos);
}

TEST(OptionNumberTest, BytesOneAndZeroThenTheRest)
{
    const BYTE b[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    struct Case {
        DWORD size;
        bool first;
        const char* one;
        const char* two;
    } cases[] = {{1, true, "12", ""},       {2, true, "3412", ""},
                 {4, true, "3412", "5678"}, {8, true, "3412", "56789ABCDEF0"},
                 {0, false, "", ""},        {9, false, "", ""}};
    for (const Case& c : cases) {
        const OptionNumberText t = OptionNumberTexts(c.size, b);
        EXPECT_EQ(t.bFirst, c.first) << c.size;
        EXPECT_EQ(t.strFirst, c.one) << c.size;
        EXPECT_EQ(t.strSecond, c.two) << c.size;
    }
}

TEST_F(GeneralPageTest, AChoicePastTheMenusChoicesLeavesItsRowAndBytesAlone)
{
    {
        COptionMenuLock lock(_gIcInfo);
        ASSERT_EQ(std::string(lock.Get()[0].szTitle), "01. ICE Mode");
    }
    setuptest::WriteText(OptionFile(), "[Project Data state]\nSYSCFG = 1F 03 \n");
    ASSERT_TRUE(g_OzmiInfo.LoadProjectOptions());
    _gIcInfo.FIRST[1] = 5;  // ICE Mode has two choices; the bytes select 4-Wire, which decodes to 1
    OnGeneral("", [&](Dialog& page) { EXPECT_EQ(Column(page, 1)[0], "4-Wire"); });
    // A menu whose bits match none of its values keeps its entry: past the end, no text, no line.
    _gIcInfo.SYSCFG[0] = 0x0F | 0x10;
    {
        COptionMenuLock lock(_gIcInfo);
        lock.Get()[0].nValue[0] = 0x55;
        lock.Get()[0].nValue[1] = 0x55;
    }
    _gIcInfo.FIRST[1] = 3;
    OnGeneral("", [&](Dialog& page) { EXPECT_EQ(Column(page, 1)[0], ""); });
    EXPECT_EQ(_gIcInfo.SYSCFG[0] & 0x10, 0x10);
    EXPECT_EQ(CfgwText().find("ICE Mode"), std::string::npos);
}

TEST_F(GeneralPageTest, InitialStatesFollowTheChipAndTheSwitches)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        int id;
        bool visible, enabled;
        int check;
    } cases[] = {
        {"FRCF shown for test, W_IRCF 255",
         [] {
             _gIcInfo.SystemConfig.ShowFRCFForTest = 1;
             _gIcInfo.W_IRCF = 255;
         },
         IDC_GEN_OVERWRITE_FRCF, true, false, 0},
        {"FRCF hidden", [] {}, IDC_GEN_OVERWRITE_FRCF, false, true, 0},
        {"ICE notes off in the chip",
         [] {
             _gIcInfo.W_ICENOTE = 0;
             g_OzmiInfo.m_bIceMess = 1;
         },
         IDC_GEN_NO_ICE_MSG, true, false, 0},
        {"ICE notes switched off", [] { g_OzmiInfo.m_bIceMess = 0; }, IDC_GEN_NO_ICE_MSG, true, true, 1},
        {"AP notes off in the chip", [] { _gIcInfo.W_APNOTE = 0; }, IDC_GEN_NO_AP_MSG, true, false, 0},
        {"ATK shown, enabled",
         [] {
             _gIcInfo.SystemConfig.ShowATKDisable = 1;
             g_OzmiInfo.m_bAtkEnable = 1;
         },
         IDC_GEN_ATK_DISABLE, true, true, 0},
        {"ATK hidden", [] { _gIcInfo.SystemConfig.ShowATKDisable = 0; }, IDC_GEN_ATK_DISABLE, false, true, 0},
        {"compile + make", [] { g_OzmiInfo.m_bCompileWithMakeOzmi = 1; }, IDC_GEN_COMPILE_MAKE, true, true, 1},
        {"0xF01 hides compile + make", [] { g_OzmiInfo.m_bF01Flag = 1; }, IDC_GEN_COMPILE_MAKE, false, true, 0},
        {"customisation hides QTP", [] { g_OzmiInfo.m_Custom.bEnable = 1; }, IDC_GEN_QTP, false, true, 0},
        {"program flag", [] { _gDrvState.OptValues.dwOptFlags = OPT_PROGRAM; }, IDC_GEN_PROGRAM, true, false, 1},
    };
    for (const Case& c : cases) {
        StartOver();
        SetUp();
        c.setup();
        OnGeneral("", [&](Dialog& page) {
            EXPECT_EQ(page.IsWindowVisible(c.id), c.visible) << c.name;
            EXPECT_EQ(page.IsWindowEnabled(c.id), c.enabled) << c.name;
            EXPECT_EQ(page.IsDlgButtonChecked(c.id), c.check) << c.name;
        });
        g_OzmiInfo.m_bF01Flag = 0;
    }
    EXPECT_EQ(g_OzmiInfo.m_bIceMess, 1);
    // The chip without ICE notes switched them off for good.
    StartOver();
    SetUp();
    _gIcInfo.W_ICENOTE = 0;
    g_OzmiInfo.m_bIceMess = 1;
    OnGeneral("");
    EXPECT_EQ(g_OzmiInfo.m_bIceMess, 0);
}

TEST_F(GeneralPageTest, SmartOptionChangesAreListedAndMarked)
{
    OnGeneral("click 5112; select 1282 1; ok; paint", [&](Dialog& page) {
        EXPECT_EQ(Column(page, 1)[2], "8MHz");
        EXPECT_EQ(page.GetCellColors(IDC_GEN_OPTION_LIST, 2, 1).first, RGB(255, 0, 0));
        EXPECT_EQ(page.GetCellColors(IDC_GEN_OPTION_LIST, 3, 1).first, RGB(0, 0, 0));
        EXPECT_EQ(page.GetCellColors(IDC_GEN_OPTION_LIST, 2, 0).first, RGB(0, 0, 0));
        EXPECT_EQ(page.GetDlgItemText(IDC_GEN_OPTION_NUM), "0B4F");
    });
    EXPECT_EQ(bOptionChanged, 1);
    EXPECT_EQ(_gIcInfo.SYSCFG[0], 0x4F);
    EXPECT_EQ(_gIcInfo.FIRST[3], 2);
    EXPECT_EQ(g_OzmiInfo.m_SysCfg[0], 0x4F);
    EXPECT_NE(CfgwText().find("03. System Clock\t8MHz\r\n"), std::string::npos);

    // A double click on a choice opens the dialog too; Cancel there changes nothing.
    bOptionChanged = 0;
    OnGeneral("dblclick 5117 4 1; select 1284 1; cancel; paint", [&](Dialog& page) {
        EXPECT_EQ(Column(page, 1)[4], "Low Voltage Reset Enable");
        EXPECT_EQ(page.GetCellColors(IDC_GEN_OPTION_LIST, 4, 1).first, RGB(0, 0, 0));
    });
    EXPECT_EQ(bOptionChanged, 0);
    EXPECT_EQ(_gIcInfo.SYSCFG[1], 0x0B);
}

TEST_F(GeneralPageTest, AChoiceOnTheAtkRulesByteOutlivesTheRefreshes)
{
    ASSERT_EQ(_gIcInfo.SystemConfig.ShowATKDisable, 1);
    // 4-Wire (with 3V mode, which 4-Wire needs), then two refreshes through the ATK box.
    OnGeneral("click 5112; select 1280 0; select 1281 1; ok; click 5034; click 5034", [&](Dialog& page) {
        EXPECT_EQ(Column(page, 1)[0], "4-Wire");
        EXPECT_EQ(Column(page, 1)[1], "3V mode");
    });
    EXPECT_EQ(_gIcInfo.FIRST[1], 1);
    EXPECT_EQ(_gIcInfo.SYSCFG[0] & 0x10, 0x10);
    EXPECT_EQ(_gIcInfo.SYSCFG[1] & 0x08, 0x08);
    EXPECT_NE(CfgwText().find("01. ICE Mode\t4-Wire\r\n02. Operating Voltage\t3V mode\r\n"), std::string::npos);
    // The Smart Option dialog opens on the choices the list shows.
    SetScript("click 5112");
    AppendScriptCall([&](Dialog& view) {
        EXPECT_EQ(view.GetCurSel(1280), 0);
        EXPECT_EQ(view.GetCurSel(1281), 1);
    });
    AppendScript("cancel; cancel");
    RunSettingDialog();
}

TEST_F(GeneralPageTest, ResetOptionAsksAboutTheWatchdogFirst)
{
    ASSERT_NE(_gIcInfo.SystemConfig.WDTForceDisable, 0);
    OnGeneral("click 5112; select 1282 2; ok");
    ASSERT_EQ(_gIcInfo.SYSCFG[0], 0x8F);
    g_OzmiInfo.m_bWdtEnabled = 1;
    OnGeneral("click 5119; box no");
    EXPECT_EQ(_gIcInfo.SYSCFG[0], 0x8F);
    EXPECT_EQ(g_OzmiInfo.m_bWdtEnabled, 1);
    OnGeneral("click 5119; box yes", [&](Dialog& page) { EXPECT_EQ(Column(page, 1), kChoicesAtIce); });
    EXPECT_EQ(_gIcInfo.SYSCFG[0], 0x0F);
    EXPECT_EQ(g_OzmiInfo.m_SysCfg[0], 0x0F);
    EXPECT_EQ(g_OzmiInfo.m_bWdtEnabled, 0);
}

TEST_F(GeneralPageTest, SwitchesWriteTheirKeysOrWaitForOk)
{
    _gIcInfo.SystemConfig.ShowFRCFForTest = 1;
    _gIcInfo.W_IRCF = 0;
    _gDrvState.OptValues.dwOptFlags = OPT_PROGRAM | OPT_VERIFY;
    _gIcInfo.SystemConfig.ShowATKDisable = 1;
    OnGeneral("click 5037; click 5038; click 5033; click 5034",
              [](Dialog& page) { EXPECT_FALSE(page.Click(IDC_GEN_PROGRAM)); });
    EXPECT_EQ(Key(kSectionDataState, kKeyIceMess), "0");
    EXPECT_EQ(Key(kSectionDataState, kKeyApMess), "0");
    EXPECT_EQ(Key(kSectionDataState, kKeyFlashProgram), "");  // the box is disabled in the template
    EXPECT_EQ(g_OzmiInfo.m_bIceMess, 0);
    EXPECT_EQ(bShowApMessage, 0);
    EXPECT_EQ(g_OzmiInfo.m_bIrcfO, 1);
    EXPECT_EQ(g_OzmiInfo.m_bAtkEnable, 1);             // the box showed ATK disabled; the click enabled it
    EXPECT_EQ(Key(kSectionDataState, kKeyIrcfO), "");  // saved by the settings dialog's OK only
    OnGeneral("click 5037; click 5033; ok");
    EXPECT_EQ(Key(kSectionDataState, kKeyIceMess), "1");
    EXPECT_EQ(Key(kSectionDataState, kKeyIrcfO), "0");
}

TEST_F(GeneralPageTest, ASettingThatCannotBeSavedIsReported)
{
    const std::string original = "[Project Data state]\r\nICE_MESS = 1\r\n";
    setuptest::WriteText(OptionFile(), original);
    // Neither the project folder nor the option file can be written; permissions do not bind root, so
    // denied steps play them.
    const std::string file = std::filesystem::canonical(OptionFile()).string();
    const std::string folder = platform::FolderOf(file, false);
    platform::ScopedFileStepHook readOnly(
        [&](platform::FileStep, const std::string& path) { return path == folder || path == file; });
    SetScript("click 5037; box ok; ok; box ok");
    EXPECT_EQ(RunSettingDialog(), IDOK);
    EXPECT_EQ(g_OzmiInfo.m_bIceMess, 0);  // in memory only
    EXPECT_EQ(setuptest::ReadText(OptionFile()), original);
    const std::string said = g_OzmiInfo.FormatText("SettingNotSaved", "", OptionFile());
    ASSERT_FALSE(said.empty());
    // At the click, and at OK.
    EXPECT_EQ(Boxes(), std::vector<std::string>(2, setuptest::BoxOf(said)));
}

TEST_F(GeneralPageTest, MakesTheBurnFileAndTheVersionFile)
{
    const std::string burn = Project("Objects/demo.ozmi");
    OnGeneral("click 5031; box ok; click 5032; box no");
    EXPECT_TRUE(platform::FileExists(burn));
    EXPECT_FALSE(platform::FileExists(Project("Objects/demo.ver")));
    OnGeneral("click 5032; box yes");
    EXPECT_EQ(setuptest::ReadText(Project("Objects/demo.ver")), g_OzmiInfo.GetDriverVersion() + "\r\n");
    const auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("Objects/demo.ver"), std::string::npos);

    // With DBG_OZMI_COPY_FILE every listed chip gets a burn file and an empty-chip one first, each
    // reported as its own chip's: its name, and its own code ranges where its description has them.
    g_OzmiInfo.m_nDbgOzmiCopyFile = 1;
    std::filesystem::remove(burn);
    ClearJournal();
    OnGeneral("click 5031");
    g_OzmiInfo.m_nDbgOzmiCopyFile = 0;
    EXPECT_TRUE(platform::FileExists(burn));
    for (const char* chip : {"OZ51F20", "OZ51F40", "OZ51F60"}) {
        EXPECT_TRUE(platform::FileExists(Project(std::string("Objects/") + chip + ".ozmi"))) << chip;
        EXPECT_TRUE(platform::FileExists(Project(std::string("Objects/") + chip + "_Empty.ozmi"))) << chip;
    }
    std::vector<std::string> results;
    for (const std::string& box : Boxes())
        if (box.rfind("\"Halvorin\" \"IC: ", 0) == 0)
            results.push_back(box);
    const struct {
        const char* chip;
        const char* debugCode;  // the code its own monitor leaves free
    } reported[] = {{"OZ51F20", "0x0000-0x3BFF"},
                    {"OZ51F40", "0x0000-0x7BFF"},
                    {"OZ51F60", "0x0000-0x1BFF"},
                    {"OZ51F20", "0x0000-0x3BFF"}};
    ASSERT_EQ(std::size(reported), results.size()) << ::testing::PrintToString(results);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const std::string chip = reported[i].chip;
        EXPECT_EQ(0u, results[i].rfind("\"Halvorin\" \"IC: " + chip + "\\n", 0)) << results[i];
        EXPECT_TRUE(results[i].ends_with(" (" + chip + ")\"")) << results[i];
        EXPECT_NE(std::string::npos, results[i].find(std::string("Debug mode: code ") + reported[i].debugCode))
            << results[i];
    }

    // Each file is checked against its own chip's code end: a byte at 0x1FF5 lies past the OZ51F60's
    // (0x1FEF) and inside the others'.
    setuptest::WriteText(Project("Objects/demo.hex"), ":011FF500A546\n:00000001FF\n");
    for (const char* chip : {"OZ51F20", "OZ51F60"})
        std::filesystem::remove(Project(std::string("Objects/") + chip + ".ozmi"));
    g_OzmiInfo.m_nDbgOzmiCopyFile = 1;
    ClearJournal();
    OnGeneral("click 5031");
    g_OzmiInfo.m_nDbgOzmiCopyFile = 0;
    EXPECT_TRUE(platform::FileExists(Project("Objects/OZ51F20.ozmi")));
    EXPECT_FALSE(platform::FileExists(Project("Objects/OZ51F60.ozmi")));
    const std::string overEnd = setuptest::BoxOf(g_OzmiInfo.FormatText("CodeRangeError_OverEnd", "", 0x1FEF));
    const auto refused = Boxes();
    EXPECT_EQ(1, std::count(refused.begin(), refused.end(), overEnd)) << ::testing::PrintToString(refused);
}

TEST_F(GeneralPageTest, CompileWithMakeWritesTheJobAndShowsItsBatchFile)
{
    std::string path;
    SetScript("click 5039");
    AppendScriptCall([&](Dialog& note) {
        EXPECT_EQ(note.Template().nId, IDD_NOTE_PICTURE);
        path = note.GetDlgItemText(IDC_NOTE_PICTURE_PATH);
        EXPECT_EQ(note.GetDlgItemText(IDC_NOTE_PICTURE_MESSAGE), Text("CompileWithMakeBurnFileNote"));
        EXPECT_TRUE(dynamic_cast<CDlgNotePicture&>(note).HasPicture());  // the driver folder's Note picture
    });
    AppendScript("ok; cancel");
    RunSettingDialog();
    EXPECT_EQ(g_OzmiInfo.m_bCompileWithMakeOzmi, 1);
    EXPECT_EQ(path, ".\\_MakeOzmi_demo\\run.bat");
    EXPECT_TRUE(platform::FileExists(Project("_MakeOzmi_demo/run.bat")));
}

// The empty-chip burn file is there for the form while it is open; a form that is not made takes the
// one made for it along, and leaves one that was there before.
TEST_F(GeneralPageTest, QtpButtonMakesTheEmptyChipFileAndOpensTheForm)
{
    const std::string empty = Project("Objects/demo_Empty.ozmi");
    for (const bool bThereBefore : {false, true}) {
        SCOPED_TRACE(bThereBefore);
        if (bThereBefore)
            setuptest::WriteText(empty, "an earlier burn file");
        bool bThereForTheForm = false;
        SetScript("click 5076");
        AppendScriptCall([&](Dialog& form) {
            EXPECT_EQ(form.Template().nId, 5000);
            bThereForTheForm = platform::FileExists(empty);
        });
        AppendScript("cancel; cancel");
        RunSettingDialog();
        DropClosingCancel();
        EXPECT_TRUE(bThereForTheForm);
        EXPECT_EQ(bThereBefore, platform::FileExists(empty));
    }
}

TEST_F(GeneralPageTest, ADeviceMissingFromTheListLeavesThePageBare)
{
    std::strcpy(gszDeviceName, "OZ51F99");
    OnGeneral("", [&](Dialog& page) {
        EXPECT_EQ(page.GetItemCount(IDC_GEN_OPTION_LIST), 0);
        EXPECT_EQ(page.GetDlgItemText(IDC_GEN_OPTION), "Option...");
    });
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "\" \" \"The Options are no match OZ51F99 OZ51F60!!\\n Please check device name again.\"");
}
