// The scripted dialog table on drawn dialogs: run under wine64 with a display (scripts/wine-run --display). Each step
// must act on the real control, and the real controls must show what the dialog holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ScriptedDialogCases.h"
#include "platform/runtime/Utf16.h"
#include "platform/ui/DialogWindow.h"

namespace {

using namespace hxtest;

std::string TextOf(HWND hWnd)
{
    wchar_t text[256] = {};
    ::GetWindowTextW(hWnd, text, 256);
    return platform::win::Narrow(text);
}

void ExpectDrawnAsHeld(CScriptedDialog& d)
{
    const HWND hDlg = d.GetSafeHwnd();
    ASSERT_TRUE(::IsWindowVisible(hDlg)) << "no display: run under scripts/wine-run --display";
    RECT rc{};
    ::GetClientRect(hDlg, &rc);
    EXPECT_GT(rc.right, 200);
    EXPECT_GT(rc.bottom, 200);
    EXPECT_EQ(TextOf(hDlg), "Scripted dialog");
    for (int id : {kIdCheck, kIdRadioA, kIdRadioB})
        EXPECT_EQ(::SendMessageW(::GetDlgItem(hDlg, id), BM_GETCHECK, 0, 0), d.IsDlgButtonChecked(id)) << id;
    EXPECT_EQ(TextOf(::GetDlgItem(hDlg, kIdEdit)), d.GetDlgItemText(kIdEdit));
    EXPECT_EQ(::SendMessageW(::GetDlgItem(hDlg, kIdCombo), CB_GETCURSEL, 0, 0), d.GetCurSel(kIdCombo));
    EXPECT_EQ(::SendMessageW(::GetDlgItem(hDlg, kIdCombo), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(::SendMessageW(::GetDlgItem(hDlg, kIdList), LB_GETCURSEL, 0, 0), d.GetCurSel(kIdList));
    EXPECT_EQ(::SendMessageW(::GetDlgItem(hDlg, kIdTab), TCM_GETCURSEL, 0, 0), d.GetCurSel(kIdTab));
    EXPECT_EQ(::SendMessageW(::GetDlgItem(hDlg, kIdView), LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(TextOf(::GetDlgItem(hDlg, IDOK)), "OK");
    // The page is a child of the dialog, shown with its tab.
    const HWND hPage = d.page.GetSafeHwnd();
    EXPECT_EQ(::GetParent(hPage), hDlg);
    EXPECT_EQ(::IsWindowVisible(hPage) != 0, d.page.IsWindowVisible());
    EXPECT_EQ(TextOf(::GetDlgItem(hPage, kIdPageButton)), "Page button");
}

TEST(WinDrawnDialog, ScriptStepsActOnTheRealControls)
{
    std::size_t nBefore = platform::ui::detail::DrawnNotificationCount();
    RunScriptedCases([&](CScriptedDialog& d, const ScriptedCase& c) {
        ExpectDrawnAsHeld(d);
        // Every step so far came back from a real control (cancel and close go to the dialog itself).
        const std::string script = c.script;
        const std::size_t nSteps = static_cast<std::size_t>(std::count(script.begin(), script.end(), ';'));
        EXPECT_EQ(platform::ui::detail::DrawnNotificationCount() - nBefore, nSteps);
        // The closing OK comes back from its button too; Cancel goes to the dialog itself.
        nBefore = platform::ui::detail::DrawnNotificationCount() + (script.ends_with("ok") ? 1 : 0);
    });
}

TEST(WinDrawnDialog, AUsersActOnARealControlReachesTheDialog)
{
    CScriptedDialog dlg;
    ASSERT_TRUE(platform::ui::SetScript(""));
    platform::ui::AppendScriptCall([](platform::ui::Dialog& d) {
        const HWND hDlg = d.GetSafeHwnd();
        ::SendMessageW(::GetDlgItem(hDlg, kIdEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abcdefgh"));
        ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(kIdEdit, EN_CHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, kIdEdit)));
        ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(kIdCheck, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, kIdCheck)));
    });
    // The dialog keeps six characters of what was typed; the edit shows what it kept.
    platform::ui::AppendScriptCall([](platform::ui::Dialog& d) {
        EXPECT_EQ(TextOf(::GetDlgItem(d.GetSafeHwnd(), kIdEdit)), "abcdef");
        EXPECT_EQ(::SendMessageW(::GetDlgItem(d.GetSafeHwnd(), kIdCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
    });
    ASSERT_TRUE(platform::ui::AppendScript("cancel"));
    dlg.DoModal(nullptr);
    EXPECT_EQ(dlg.GetDlgItemText(kIdEdit), "abcdef");
    EXPECT_EQ(dlg.IsDlgButtonChecked(kIdCheck), BST_CHECKED);
    const std::vector<std::string> expected{std::to_string(kIdEdit) + "/" + std::to_string(EN_CHANGE),
                                            std::to_string(kIdCheck) + "/" + std::to_string(BN_CLICKED),
                                            std::to_string(IDCANCEL) + "/" + std::to_string(BN_CLICKED)};
    EXPECT_EQ(dlg.events, expected);
}

}  // namespace
