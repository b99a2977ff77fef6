// The option dialogs drawn on Windows, driven by the scripts the Linux dialog tests use: run under
// wine64 with a display (scripts/wine-run --display), on the chip data of the driver folder HALVORIN_TEST_DRIVER names.
#include <gtest/gtest.h>

#include <windows.h>
// after <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/IniFile.h"
#include "core/session/ProjectOptionFile.h"
#include "dialogs/DebugPages.h"
#include "dialogs/DlgSetting.h"
#include "dialogs/WinDialogSetup.h"
#include "dialogs/WinDrawnLayout.h"
#include "ice/SelectDeviceDlg.h"
#include "platform/Path.h"
#include "platform/runtime/Utf16.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogWindow.h"
#include "platform/ui/UiScript.h"

namespace {

using wintest::Describe;
using wintest::ExpectWholeInside;
using wintest::Holds;
using wintest::ScreenRectOf;
using wintest::TextWidthIn;

// Needs HALVORIN_TEST_DRIVER and a project copy set up once for the program; each test then starts
// with an empty journal.
class WinDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* driver = std::getenv("HALVORIN_TEST_DRIVER");
        ASSERT_NE(driver, nullptr) << "HALVORIN_TEST_DRIVER names no driver folder with chip data";
        m_strProject = wintest::SetUpDialogsOnce(driver, HX_SOURCE_DIR "/testdata/project");
        ASSERT_FALSE(m_strProject.empty());
        platform::ui::ClearJournal();
    }
    // The option file of the project copy: each case deletes it first, then reads its system
    // configuration value to see whether the dialog saved options.
    std::string OptionFile() const { return m_strProject + "/Objects/demo_.ozd"; }
    // True when the journal holds exactly this line, wherever it stands.
    bool Journaled(const std::string& line) const
    {
        const std::vector<std::string> journal = platform::ui::Journal();
        return std::find(journal.begin(), journal.end(), line) != journal.end();
    }

    std::string m_strProject;
};

// Returns the dialog's result only if no device was chosen, otherwise -1, so expecting IDCANCEL
// also proves that closing chose nothing.
int RunDeviceChoice()
{
    CSelectDeviceDlg dlg(DevOZ4710ICE);
    const int result = dlg.DoModal();
    return dlg.Selection() == ICE_NO_SELECTION ? result : -1;
}

TEST_F(WinDialogTest, TheOptionDialogsTakeTheirScriptsOnTheRealControls)
{
    // One case: a trace name, the script, the dialog to run, the expected result, journal lines
    // that must appear in any order, how many notifications must come back from real controls, and
    // whether options get saved.
    const struct {
        const char* name;
        const char* script;
        std::function<int()> run;
        int result;
        std::vector<std::string> journal;
        std::size_t nDrawnNotifications;
        bool bSavesOptions;
    } cases[] = {
        {"settings",
         "select 5109 2; select 5109 0; ok",
         [] { return RunSettingDialog(); },
         IDOK,
         {"dialog 5111 open \"Setting...\"", "dialog 5113 open \"\"", "dialog 5114 open \"\"", "dialog 5111 end 1"},
         3,
         true},
        {"settings cancelled", "cancel", [] { return RunSettingDialog(); }, IDCANCEL, {"dialog 5111 end 2"}, 0, false},
        {"smart option", "ok", [] { return RunSmartOptionDialog("OZ51F20"); }, IDOK, {}, 1, false},
        {"device choice", "close", [] { return RunDeviceChoice(); }, IDCANCEL, {"dialog 5124 end 2"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed so that a saved value can only come from this case.
        std::remove(OptionFile().c_str());
        platform::ui::ClearJournal();
        ASSERT_TRUE(platform::ui::SetScript(c.script));
        // Counting from here gives only this case's notifications from drawn controls.
        const std::size_t nBefore = platform::ui::detail::DrawnNotificationCount();
        EXPECT_EQ(c.run(), c.result);
        // An empty failure text means every step of the script ran.
        EXPECT_EQ(platform::ui::TakeScriptFailure(), "");
        for (const std::string& line : c.journal)
            EXPECT_TRUE(Journaled(line)) << line;
        EXPECT_EQ(platform::ui::detail::DrawnNotificationCount() - nBefore, c.nDrawnNotifications);
        std::string sysCfg;
        GetIniValue(OptionFile().c_str(), kSectionDataState, kKeySysCfg, sysCfg);
        // Only the settings case that ends with OK writes the value; cancelled or closed dialogs
        // leave it empty.
        EXPECT_EQ(!sysCfg.empty(), c.bSavesOptions) << sysCfg;
    }
}

// Smart Option measures its labels and choices with its own font: no choice is cut by its box and no
// label runs into the box after it; the dialog stands in the middle of the work area of its monitor.
TEST_F(WinDialogTest, SmartOptionShowsItsLabelsAndChoicesWholeInTheMiddleOfTheWorkArea)
{
    ASSERT_TRUE(platform::ui::SetScript(""));
    platform::ui::AppendScriptCall([](platform::ui::Dialog& d) {
        const HWND hDlg = d.GetSafeHwnd();
        // Painting fills LastPaint with the label texts checked below.
        d.Paint();
        std::vector<int> combos;
        for (int id : d.ControlIds())
            if (d.GetControlType(id) == platform::ui::ControlType::ComboBox)
                combos.push_back(id);
        ASSERT_FALSE(combos.empty());
        for (int id : combos) {
            const HWND hCombo = ::GetDlgItem(hDlg, id);
            ASSERT_NE(hCombo, nullptr);
            COMBOBOXINFO info{};
            info.cbSize = sizeof info;
            ASSERT_TRUE(::GetComboBoxInfo(hCombo, &info));
            // Every choice must fit the combo's item area in the combo's own font.
            for (int row = 0; row < d.GetCount(id); ++row) {
                const std::string choice = d.GetLBText(id, row);
                EXPECT_LE(TextWidthIn(hCombo, choice), info.rcItem.right - info.rcItem.left) << choice;
            }
        }
        // A label starts at its place scaled as the combo boxes are, and ends before its row's box.
        for (const auto& text : d.LastPaint().Texts()) {
            // The label's row is the last combo box whose layout top is at or above the text; a
            // label above every box fails the next assertion.
            int row = -1;
            for (std::size_t i = 0; i < combos.size(); ++i)
                if (d.GetItemRect(combos[i]).top <= text.y)
                    row = static_cast<int>(i);
            ASSERT_GE(row, 0) << text.text;
            const HWND hCombo = ::GetDlgItem(hDlg, combos[static_cast<std::size_t>(row)]);
            RECT rc{};
            ::GetWindowRect(hCombo, &rc);
            ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
            const int left = d.GetItemRect(combos[static_cast<std::size_t>(row)]).left;
            // Scales the label's layout x by the combo's drawn left over its layout left: x 10,
            // layout left 100 and drawn left 150 give 15 pixels.
            const int start = ::MulDiv(text.x, rc.left, left);
            EXPECT_LE(start + TextWidthIn(hCombo, text.text), rc.left) << text.text;
        }
        RECT client{};
        ::GetClientRect(hDlg, &client);
        ::MapWindowPoints(hDlg, nullptr, reinterpret_cast<POINT*>(&client), 2);
        ExpectWholeInside(d, client);
        RECT rcDialog{};
        ::GetWindowRect(hDlg, &rcDialog);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(hDlg, MONITOR_DEFAULTTOPRIMARY), &monitor));
        const RECT& work = monitor.rcWork;
        // The sums of left and right edges match within 2 pixels, so the dialog's center is at
        // most 1 pixel off the work area's center.
        EXPECT_LE(std::abs(rcDialog.left + rcDialog.right - work.left - work.right), 2);
        EXPECT_LE(std::abs(rcDialog.top + rcDialog.bottom - work.top - work.bottom), 2);
    });
    ASSERT_TRUE(platform::ui::AppendScript("ok"));
    EXPECT_EQ(RunSmartOptionDialog("OZ51F20"), IDOK);
    EXPECT_EQ(platform::ui::TakeScriptFailure(), "");
}

// Each page of the settings dialog lies whole on the tab control, below its row of tabs, inside the
// dialog's client area, however much larger the pages' font is than the dialog's own.
TEST_F(WinDialogTest, EverySettingsPageLiesWholeInsideTheSheet)
{
    InstallDebugPages();
    // Saved so the global is restored after the dialog, as is the debug dialog flag.
    const auto pageLock = _gIcInfo.PageLock.Enable;
    // With page lock enabled and the debug dialog on, all seven pages get tabs.
    _gIcInfo.PageLock.Enable = 1;
    g_OzmiInfo.m_bShowDbgDlg = 1;
    const SettingPage slots[] = {kPageGeneral,      kPagePageLock,     kPageLcd,    kPageUpdate,
                                 kPageDebugSetting, kPageDownloadTest, kPageIceTest};
    std::vector<SettingPage> seen;
    ASSERT_TRUE(platform::ui::SetScript(""));
    platform::ui::AppendScriptCall([&slots, &seen](platform::ui::Dialog& d) {
        auto& sheet = dynamic_cast<CDlgSetting&>(d);
        const HWND hSheet = sheet.GetSafeHwnd();
        const HWND hTab = ::GetDlgItem(hSheet, IDC_SETTING_TAB);
        ASSERT_NE(hTab, nullptr);
        RECT client{};
        ::GetClientRect(hSheet, &client);
        ::MapWindowPoints(hSheet, nullptr, reinterpret_cast<POINT*>(&client), 2);
        // The pages lie on the tab control, below its row of tabs.
        RECT area = ScreenRectOf(hTab);
        EXPECT_TRUE(Holds(client, area)) << "the tab control " << Describe(area);
        // TCM_ADJUSTRECT with FALSE turns the tab control's window rectangle into its display
        // area; only the top is taken, so pages must start below the tabs but may reach the
        // control's other edges.
        RECT display = area;
        ::SendMessageW(hTab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
        area.top = display.top;
        for (SettingPage slot : slots) {
            const int tab = sheet.TabIndex(slot);
            ASSERT_GE(tab, 0) << slot;
            // Selecting through the sheet raises the same tab change a user makes, which shows the
            // page.
            ASSERT_TRUE(sheet.Select(IDC_SETTING_TAB, tab));
            sheet.Paint();
            platform::ui::Dialog* page = sheet.Page(slot);
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(::IsWindowVisible(page->GetSafeHwnd()));
            SCOPED_TRACE(sheet.GetLBText(IDC_SETTING_TAB, tab));
            ExpectWholeInside(*page, area);
            seen.push_back(slot);
        }
    });
    ASSERT_TRUE(platform::ui::AppendScript("cancel"));
    EXPECT_EQ(RunSettingDialog(), IDCANCEL);
    g_OzmiInfo.m_bShowDbgDlg = 0;
    _gIcInfo.PageLock.Enable = pageLock;
    EXPECT_EQ(platform::ui::TakeScriptFailure(), "");
    // An ASSERT failure inside the call returns only from that call, so this count proves that
    // every page was checked.
    EXPECT_EQ(seen.size(), std::size(slots));
}

}  // namespace
