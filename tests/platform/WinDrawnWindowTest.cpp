// The drawn dialog's window against the system: its timers tick with the real time while the modal
// loop runs, and its place follows the window (run under wine64 with a display: scripts/wine-run --display).
#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>

#include "platform/CodePage.h"
#include "platform/TimedDialogCases.h"

namespace {

using namespace hxtest;

TEST(WinDrawnWindow, TheScriptsClockAndWmTimerRunTheTimersAsHeadless) { RunTimedDialog(); }

TEST(WinDrawnWindow, TimersTickWithTheRealTimeWhileTheModalLoopRuns)
{
    CTimedDialog dlg;
    int nBefore = 0;
    ASSERT_TRUE(platform::ui::SetScript(""));
    platform::ui::AppendScriptCall([&](platform::ui::Dialog& d) {
        ASSERT_TRUE(::IsWindowVisible(d.GetSafeHwnd())) << "no display: run under scripts/wine-run --display";
        nBefore = dlg.nTicks;
        d.SetTimer(kTimerId, 100);
        ::Sleep(250);
    });
    // The loop takes the system's WM_TIMER before the next step; missed periods come as one.
    ExpectHeld("after a quarter second", [&](CTimedDialog& d) {
        EXPECT_GE(d.nTicks - nBefore, 1);
        EXPECT_LE(d.nTicks - nBefore, 2);
        d.KillTimer(kTimerId);
        nBefore = d.nTicks;
        ::Sleep(250);
    });
    ExpectHeld("killed", [&](CTimedDialog& d) { EXPECT_EQ(d.nTicks, nBefore); });
    ASSERT_TRUE(platform::ui::AppendScript("ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(platform::ui::TakeScriptFailure(), "");
}

TEST(WinDrawnWindow, AWindowMovedOnTheScreenIsWhereTheDialogSaysItIs)
{
    CTimedDialog dlg;
    ASSERT_TRUE(platform::ui::SetScript("move 100 120"));
    ExpectHeld("moved by the script", [](CTimedDialog& d) {
        RECT rc{};
        ::GetWindowRect(d.GetSafeHwnd(), &rc);
        EXPECT_EQ(rc.left, 100);
        EXPECT_EQ(rc.top, 120);
        // As a drag by the user moves it.
        ::SetWindowPos(d.GetSafeHwnd(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
    ExpectHeld("dragged", [](CTimedDialog& d) {
        const RECT held = d.GetWindowRect();
        EXPECT_EQ(held.left, 300);
        EXPECT_EQ(held.top, 200);
        RECT rc{};
        ::GetWindowRect(d.GetSafeHwnd(), &rc);
        EXPECT_EQ(rc.left, 300);
        EXPECT_EQ(rc.top, 200);
    });
    ASSERT_TRUE(platform::ui::AppendScript("ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(platform::ui::TakeScriptFailure(), "");
}

// A page in a font larger than its owner's, laid on the owner's tab control as the settings dialog
// lays its pages.
class CLargeFontPage : public platform::ui::Dialog {
public:
    CLargeFontPage() : Dialog(platform::ui::DialogTemplate{7301, "", 200, 100, "Arial", 10, {}, false}) { }
};

class CTabbedDialog : public platform::ui::Dialog {
public:
    static constexpr int kTab = 1200;
    CTabbedDialog()
        : Dialog(platform::ui::DialogTemplate{
              7300,
              "Tabbed",
              220,
              150,
              "MS Shell Dlg",
              8,
              {{kTab, platform::ui::ControlType::TabControl, "", true, true, false, false, 10, 10, 200, 110},
               {IDOK, platform::ui::ControlType::DefPushButton, "OK", true, true, false, false, 160, 128, 50, 14}}})
    {
    }
    CLargeFontPage page;

protected:
    bool OnInitDialog() override
    {
        InsertString(kTab, 0, "Page");
        page.Create(GetSafeHwnd());
        page.MoveWindow(ClientToScreen(GetItemRect(kTab)));
        page.ShowWindow(true);
        return true;
    }
};

TEST(WinDrawnWindow, APageInAnotherFontLiesWhereItsOwnerPutsIt)
{
    CTabbedDialog dlg;
    ASSERT_TRUE(platform::ui::SetScript(""));
    platform::ui::AppendScriptCall([&](platform::ui::Dialog& d) {
        RECT tab{};
        RECT page{};
        ::GetWindowRect(::GetDlgItem(d.GetSafeHwnd(), CTabbedDialog::kTab), &tab);
        ::GetWindowRect(dlg.page.GetSafeHwnd(), &page);
        EXPECT_GT(tab.right - tab.left, 100);
        EXPECT_EQ(page.left, tab.left);
        EXPECT_EQ(page.top, tab.top);
        EXPECT_EQ(page.right, tab.right);
        EXPECT_EQ(page.bottom, tab.bottom);
    });
    ASSERT_TRUE(platform::ui::AppendScript("ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(platform::ui::TakeScriptFailure(), "");
}

// Text written for the console reaches a console whole, in a code page that lacks its letters: read back
// from the console's screen, which Wine gives a console only where it has a display.
TEST(WinDrawnWindow, AConsoleShowsTheConsoleTextWhole)
{
    const std::wstring wide = L"burn file: C:\\Proj \u00e9 \u4e2d\\Objects\\demo.ozmi";
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    ::SetConsoleOutputCP(437);
    const HANDLE hOut = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hOut);
    std::FILE* pConsole = ::_fdopen(::_open_osfhandle(reinterpret_cast<intptr_t>(hOut), 0), "w");
    ASSERT_NE(nullptr, pConsole);
    platform::WriteConsoleText(pConsole, "burn file: C:\\Proj \u00e9 \u4e2d\\Objects\\demo.ozmi");
    std::fflush(pConsole);
    std::wstring screen(wide.size(), L'\0');
    DWORD nRead = 0;
    EXPECT_TRUE(
        ::ReadConsoleOutputCharacterW(hOut, screen.data(), static_cast<DWORD>(screen.size()), COORD{0, 0}, &nRead))
        << "error " << ::GetLastError();
    screen.resize(nRead);
    std::fclose(pConsole);
    ::FreeConsole();
    EXPECT_EQ(wide, screen);
}

}  // namespace
