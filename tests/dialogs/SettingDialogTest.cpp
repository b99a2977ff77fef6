// The settings dialog and the small launchers: which tabs exist, which page and title a tab shows, the
// pages' place, the timer, OK's save, the host state byte, the resource handle, the note dialog and
// the display switches.
#include <gtest/gtest.h>

#include <functional>

#include "chipdb/ChipSession.h"
#include "chipdb/IcInfo.h"
#include "core/session/CHalvorinApp.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DialogLinks.h"
#include "core/session/DriverState.h"
#include "core/session/ProjectOptionFile.h"
#include "dialogs/DialogFixture.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/DisplaySwitches.h"
#include "dialogs/DlgSetting.h"
#include "dialogs/LcdLink.h"
#include "dialogs/NoteDialog.h"
#include "dialogs/NoteDialogCases.h"
#include "platform/ui/UiScript.h"
#include "platform/ui/WindowRegistry.h"

using namespace dialogtest;
using namespace platform::ui;

namespace {

// Adds two readers to DialogTest for the settings cases: the tab captions in the order the tab
// control holds them, and the host state byte of the shared state block.
class SettingDialogTest : public DialogTest {
protected:
    // Reads each entry by index through GetCount and GetLBText, so the list keeps the order the
    // dialog inserted its tabs in.
    std::vector<std::string> TabsOf(const Dialog& d) const
    {
        std::vector<std::string> tabs;
        for (int i = 0; i < d.GetCount(IDC_SETTING_TAB); ++i)
            tabs.push_back(d.GetLBText(IDC_SETTING_TAB, i));
        return tabs;
    }
    BYTE HostStateByte() const
    {
        const BYTE* p = g_OzmiInfo.m_SharedState.StateBlock().GetData();
        // Returns 0xEE when the block has no data, so the read never goes through a null pointer.
        return p ? p[CSharedStateHolder::kHostStateOffset] : 0xEE;
    }
};

}  // namespace

// From the four cases, page lock adds its tab right after General, a nonzero LCD size picks the
// edit-LCD tab over the no-LCD one, custom on drops the update tab, and the debug switch adds
// three debug tabs; the RISC-V switch changes nothing and the ADC page never gets a tab.
TEST_F(SettingDialogTest, TabsFollowTheChipAndTheDriverSwitches)
{
    const std::string general = Text("DlgPage_General");
    const std::string lcd = Text("DlgPage_EditLCD");
    const std::string noLcd = Text("DlgPage_NoLCD");
    const std::string update = Text("DlgPage_OnlineCheck");
    const std::string lock = Text("DlgTitle_PageLock");
    struct Case {
        BYTE pageLock;
        DWORD lcdSize;
        BYTE custom;
        int showDbg;
        int showRiscv;  // no effect on the tabs
        std::vector<std::string> tabs;
    } cases[] = {
        {0, 0, 0, 0, 1, {general, noLcd, update}},
        {0, 0x20, 1, 1, 0, {general, lcd, "Debug1", "Debug2", "Debug3"}},
        {1, 0x20, 0, 1, 1, {general, lock, lcd, update, "Debug1", "Debug2", "Debug3"}},
        {1, 0, 1, 0, 0, {general, lock, noLcd}},
    };
    // Each case sets the chip and driver switches before its run, so the dialog builds its tabs
    // from this case's values.
    for (const Case& c : cases) {
        _gIcInfo.PageLock.Enable = c.pageLock;
        _gIcInfo.LCD_SIZE = c.lcdSize;
        g_OzmiInfo.m_Custom.bEnable = c.custom;
        g_OzmiInfo.m_bShowDbgDlg = c.showDbg;
        g_OzmiInfo.m_bShowRiscvDlg = c.showRiscv;
        std::vector<std::string> tabs;
        bool adcVisible = true;
        // The call runs while the dialog is open and copies what it sees into locals; no step
        // follows it, and the run ends in IDCANCEL, as the next lines check.
        AppendScriptCall([&](Dialog& d) {
            tabs = TabsOf(d);
            auto& setting = dynamic_cast<CDlgSetting&>(d);
            // TabIndex gives -1 for a page without a tab, so adcVisible stays false only if the
            // ADC page is both hidden and untabbed.
            adcVisible = setting.Page(kPageAdc)->IsWindowVisible() || setting.TabIndex(kPageAdc) != -1;
        });
        EXPECT_EQ(RunSettingDialog(), IDCANCEL);
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_FALSE(adcVisible);
    }
}

TEST_F(SettingDialogTest, EachTabShowsItsPageAndTitle)
{
    _gIcInfo.PageLock.Enable = 1;
    g_OzmiInfo.m_bShowDbgDlg = 1;
    const std::string version = Text("DlgTitle_Version") + g_OzmiInfo.GetDriverVersion();
    // Indexed by tab position: the page template id and the dialog title for each of the seven
    // tabs that page lock and the debug switch give here.
    const std::pair<int, std::string> expected[] = {
        {5113, version},
        {5154, Text("DlgTitle_PageLock")},
        {5125, Text("DlgTitle_LCD")},
        {5114, Text("DlgTitle_Update")},
        {5146, "Debug Only"},
        {5148, "Risc-V Only"},
        {5147, "Debug 2"},
    };
    // On opening, General is shown with the version title, and the host state byte reads
    // HOST_STATE_SETTINGS while the dialog is up.
    AppendScriptCall([&](Dialog& d) {
        EXPECT_EQ(d.GetWindowText(), version);
        EXPECT_TRUE(Open(5113).IsWindowVisible());
        EXPECT_EQ(HostStateByte(), HOST_STATE_SETTINGS);
    });
    // Tabs are selected from 6 down to 0, so every switch leaves a different page. tab is captured
    // by value because the calls run later, inside RunSettingDialog, after the loop has ended.
    for (int tab = 6; tab >= 0; --tab) {
        AppendScript("select 5109 " + std::to_string(tab));
        AppendScriptCall([&, tab](Dialog& d) {
            EXPECT_EQ(d.GetWindowText(), expected[tab].second) << tab;
            int visible = 0;
            // Exactly one owned page may be visible after a switch, and its template id must match
            // the selected tab.
            for (Dialog* page : d.OwnedDialogs())
                if (page->IsWindowVisible()) {
                    ++visible;
                    EXPECT_EQ(page->Template().nId, expected[tab].first) << tab;
                }
            EXPECT_EQ(visible, 1) << tab;
        });
    }
    // The state set before the run comes back after cancel, although the byte read
    // HOST_STATE_SETTINGS while the dialog was open.
    g_OzmiInfo.m_SharedState.SetHostState(HOST_STATE_DOWNLOAD_ONLY);
    EXPECT_EQ(RunSettingDialog(), IDCANCEL);
    EXPECT_EQ(HostStateByte(), HOST_STATE_DOWNLOAD_ONLY);
}

// On OK the byte holds the state at close time, not the state at opening: a target stopped while
// the dialog was open leaves HOST_STATE_NONE, not the earlier HOST_STATE_DEBUGGING.
TEST_F(SettingDialogTest, ClosingLeavesTheHostStateThatHoldsThen)
{
    const struct {
        const char* name;
        BYTE before;
        // Runs inside the open dialog and does what a page would do there.
        std::function<void()> meanwhile;
        BYTE after;
    } cases[] = {
        {"nothing happened", HOST_STATE_DEBUGGING, [] {}, HOST_STATE_DEBUGGING},
        {"a page stopped the target", HOST_STATE_DEBUGGING, [] { g_OzmiInfo.StopTarget(); }, HOST_STATE_NONE},
        {"a page connected", HOST_STATE_NONE, [] { g_OzmiInfo.m_SharedState.SetHostState(HOST_STATE_DOWNLOAD_ONLY); },
         HOST_STATE_DOWNLOAD_ONLY},
    };
    for (const auto& c : cases) {
        g_OzmiInfo.m_SharedState.SetHostState(c.before);
        // Clears steps left by the previous case before this case's call and its ok are queued.
        SetScript("");
        AppendScriptCall([&](Dialog&) {
            EXPECT_EQ(HostStateByte(), HOST_STATE_SETTINGS) << c.name;
            c.meanwhile();
        });
        AppendScript("ok");
        EXPECT_EQ(RunSettingDialog(), IDOK) << c.name;
        EXPECT_EQ(HostStateByte(), c.after) << c.name;
    }
}

TEST_F(SettingDialogTest, PagesFollowTheDialogAndTheTimerRunsOnce)
{
    AppendScriptCall([&](Dialog& d) {
        // The settings timer runs at opening and is gone after the two-second wait, so it fires
        // once. The ADC page keeps a timer with id 0.
        EXPECT_TRUE(d.HasTimer(kSettingTimer));
        EXPECT_TRUE(Open(15128).HasTimer(0));
    });
    AppendScript("wait 2000; move 100 50; paint");
    AppendScriptCall([&](Dialog& d) {
        EXPECT_FALSE(d.HasTimer(kSettingTimer));
        const RECT tab = d.GetItemScreenRect(IDC_SETTING_TAB);
        const RECT page = Open(5113).GetWindowRect();
        // After the move, a page's left edge is 100 plus the tab control's offset from the
        // dialog's left edge, its top is 21 below the tab control's top, and its bottom matches
        // the tab control's bottom.
        EXPECT_EQ(page.left, 100 + tab.left - d.GetWindowRect().left);
        EXPECT_EQ(page.top, tab.top + 21);
        EXPECT_EQ(page.bottom, tab.bottom);
        EXPECT_EQ(Open(15128).GetWindowRect().left, 0);  // the ADC page is never placed
    });
    AppendScript("ok");
    EXPECT_EQ(RunSettingDialog(), IDOK);
}

TEST_F(SettingDialogTest, OkSavesTheProjectOptionsAndTheIdeGetsTheOptionString)
{
    RemoveOptionFile();
    const HINSTANCE hBefore = AfxGetResourceHandle();
    AppendScript("ok");
    // Goes through the IDE's entry in g_DialogLinks, so both the option save and the restored
    // resource handle are checked on the path the IDE uses.
    EXPECT_EQ(g_DialogLinks.pfnRunSettingDialog(), IDOK);
    EXPECT_FALSE(Key(kSectionDataState, kKeySysCfg).empty());
    EXPECT_EQ(AfxGetResourceHandle(), hBefore);
    // Cancel saves nothing.
    RemoveOptionFile();
    AppendScript("cancel");
    EXPECT_EQ(g_DialogLinks.pfnRunSettingDialog(), IDCANCEL);
    EXPECT_EQ(Key(kSectionDataState, kKeySysCfg), "");
}

// OK without a change keeps the option bytes as the file has them: after a connect the oscillator trim
// bits hold the chip's own value, which the chip's OR mask of the option view would overwrite.
TEST_F(SettingDialogTest, OkWithoutAChangeKeepsTheOptionBytes)
{
    // LoadProjectOptions must succeed first, so the dialog starts from the bytes the file holds.
    for (const char* bytes : {"00 0B", "15 0B", "0F 0B"}) {
        SCOPED_TRACE(bytes);
        setuptest::WriteText(OptionFile(), std::string("[Project Data state]\nSYSCFG = ") + bytes + " \n");
        ASSERT_TRUE(g_OzmiInfo.LoadProjectOptions());
        AppendScript("ok");
        EXPECT_EQ(g_DialogLinks.pfnRunSettingDialog(), IDOK);
        EXPECT_EQ(Key(kSectionDataState, kKeySysCfg), bytes);
    }
}

// Each launcher runs its dialog with the driver's resources and gives the IDE its own back.
TEST_F(SettingDialogTest, LaunchersSwitchToTheDriversResourcesAndBack)
{
    // Any handle that differs from the driver's instance handle is enough to show whether each
    // launcher gives it back.
    HINSTANCE const hIde = reinterpret_cast<HINSTANCE>(std::intptr_t{0x1DE});
    HINSTANCE const hBefore = AfxGetResourceHandle();
    HINSTANCE const hResBefore = _gDrvState.hResInstance;
    // The launchers are expected to switch to this handle while their dialog runs.
    _gDrvState.hResInstance = theApp.GetInstanceHandle();  // as the IDE hands it over
    const struct {
        const char* name;
        // A plain function pointer is enough here, since none of the lambdas capture.
        int (*pfnRun)();
    } cases[] = {
        {"settings", [] { return RunSettingDialog(); }},
        {"target set-up", [] { return RunTargetSetupDialog(); }},
        {"note", [] { return ShowNoteDialog("Title", "Text", "Do not show next time", 1, 1, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AfxSetResourceHandle(hIde);
        HINSTANCE hSeen = nullptr;
        AppendScriptCall([&](Dialog&) { hSeen = AfxGetResourceHandle(); });
        AppendScript("cancel");
        c.pfnRun();
        // No pending steps means the queued call ran, so hSeen holds what the dialog really saw
        // and was not left at nullptr.
        EXPECT_EQ(PendingSteps(), 0u);
        EXPECT_EQ(hSeen, theApp.GetInstanceHandle());
        EXPECT_EQ(AfxGetResourceHandle(), hIde);
    }
    // These are process-wide globals, so they are put back for the tests that follow.
    AfxSetResourceHandle(hBefore);
    _gDrvState.hResInstance = hResBefore;
}

TEST_F(SettingDialogTest, DebugPagesComeFromTheirSlotsFactories)
{
    class CTestPage : public Dialog {
    public:
        CTestPage() : Dialog(DialogTemplate{5146, "", 100, 100, "", 0, {{7001, ControlType::PushButton, "Go"}}, false})
        {
        }
        int clicks = 0;

    protected:
        // Only 7001 counts. The pre-increment makes the count nonzero, so the method returns true
        // and records the click in one step.
        bool OnCommand(int id, int) override { return id == 7001 && ++clicks; }
    };
    CTestPage* pPage = nullptr;
    SetSettingPageFactory(kPageDebugSetting, [&] {
        auto page = std::make_unique<CTestPage>();
        // The raw pointer is kept because the unique_ptr goes to the dialog; it is read only
        // inside the script call, while the dialog still holds the page.
        pPage = page.get();
        return page;
    });
    g_OzmiInfo.m_bShowDbgDlg = 1;
    g_OzmiInfo.m_Custom.bEnable = 1;
    int clicks = 0;
    AppendScript("select 5109 2; click 7001");
    AppendScriptCall([&](Dialog&) { clicks = pPage->clicks; });
    RunSettingDialog();
    // The factory's lambda captures locals by reference, so it is removed before the test ends and
    // leaves nothing dangling for later runs.
    SetSettingPageFactory(kPageDebugSetting, nullptr);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SettingDialogTest, NoteDialogStoresItsBoxAsTheSwitch)
{
    for (const notetest::NoteCase& c : notetest::kNoteCases) {
        RemoveOptionFile();
        ASSERT_TRUE(SetScript(c.script));
        EXPECT_EQ(ShowNoteDialog("Title", "Text", "Do not show next time", 1, 1, c.kind), 0);
        EXPECT_EQ(PendingSteps(), 0u) << c.script;
        EXPECT_EQ(Key(kSectionDataState, c.key), c.value) << c.script;
        // The stored value decides the switch: "1" means on, anything else means off. Kind 0
        // drives m_bIceMess and any other listed kind drives bShowApMessage.
        const int on = std::string(c.value) == "1";
        EXPECT_EQ(c.kind == 0 ? g_OzmiInfo.m_bIceMess : bShowApMessage, on) << c.script;
    }
    // Without the box it is hidden and disabled, and the switch stays on.
    ClearJournal();
    AppendScriptCall([](Dialog& d) {
        EXPECT_FALSE(d.IsWindowVisible(IDC_NOTE_CHECK));
        EXPECT_FALSE(d.IsWindowEnabled(IDC_NOTE_CHECK));
        EXPECT_EQ(d.GetDlgItemText(IDC_NOTE_TEXT), "Body");
        EXPECT_EQ(d.GetWindowText(), "Head");
        EXPECT_FALSE(d.Click(IDC_NOTE_CHECK));  // the user cannot reach it
    });
    AppendScript("ok");
    // A box flag of 0 with kind 1 leaves bShowApMessage at 1, because the user cannot reach the
    // box.
    EXPECT_EQ(ShowNoteDialog("Head", "Body", "x", 1, 0, 1), 0);
    EXPECT_EQ(bShowApMessage, 1);
    // Other kinds show nothing and store nothing.
    ClearJournal();
    RemoveOptionFile();
    // Kind 2 returns -1 without opening a dialog or creating the option file.
    EXPECT_EQ(ShowNoteDialog("T", "X", "C", 1, 1, 2), -1);
    EXPECT_TRUE(DialogsOpened().empty());
    EXPECT_FALSE(OptionFileExists());
}

TEST_F(SettingDialogTest, ChipNotesReachTheNoteDialog)
{
    g_OzmiInfo.m_bIceMess = 1;
    AppendScript("click 5034; ok");
    // Kind 0 opens the ICE note. Clicking the box, 5034, then OK clears m_bIceMess and stores "0".
    g_OzmiInfo.ShowChipNote("ICE Mode Note : ", "1. note", Text("DontShowNextTime"), 0);
    EXPECT_EQ(DialogsOpened(), std::vector<int>{IDD_NOTE_ICE});
    EXPECT_EQ(g_OzmiInfo.m_bIceMess, 0);
    EXPECT_EQ(Key(kSectionDataState, kKeyIceMess), "0");
}

// ReadLcdViewSetting returns -1 and touches nothing without a file. A nonzero number such as 7
// sets bLcdView to 1 and stays in the file. A non-numeric "on" gives 0 and also stays. An empty or
// absent LCD_VIEW keeps bLcdView and writes it back, for example "1" or "0". AP_MESS "01" clears
// the note switch just as "0" would.
TEST_F(SettingDialogTest, LcdViewAndApNotesFromTheOptionFile)
{
    struct Case {
        const char* text;  // the file's contents; nullptr: no file
        int lcdViewBefore;
        int result;
        int lcdView;
        int apMessage;
        const char* lcdViewAfter;
    } cases[] = {
        {nullptr, 1, -1, 1, 1, ""},
        {"[Project LCD state]\nLCD_VIEW = 7\n[Project Data state]\nAP_MESS = 0\n", 0, 0, 1, 0, "7"},
        {"[Project LCD state]\nLCD_VIEW = 0\n[Project Data state]\nAP_MESS = 01\n", 1, 0, 0, 0, "0"},
        {"[Project LCD state]\nLCD_VIEW = \n", 1, 0, 1, 1, "1"},
        {"[Project Data state]\nAP_MESS = 1\n", 0, 0, 0, 1, "0"},
        {"[Project LCD state]\nLCD_VIEW = on\n", 1, 0, 0, 1, "on"},
    };
    for (const Case& c : cases) {
        RemoveOptionFile();
        if (c.text)
            setuptest::WriteText(OptionFile(), c.text);
        bLcdView = c.lcdViewBefore;
        bShowApMessage = 1;
        EXPECT_EQ(ReadLcdViewSetting(OptionFile()), c.result) << (c.text ? c.text : "no file");
        EXPECT_EQ(bLcdView, c.lcdView) << (c.text ? c.text : "no file");
        EXPECT_EQ(bShowApMessage, c.apMessage) << (c.text ? c.text : "no file");
        EXPECT_EQ(Key(kSectionLcdState, kKeyLcdView), c.lcdViewAfter) << (c.text ? c.text : "no file");
    }
}
