// The drawn dialog's window against the system: its timers tick with the real time while the modal
// loop runs, and its place follows the window (run under wine64 with a display: xvfb-run).
#include <gtest/gtest.h>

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
        ASSERT_TRUE(::IsWindowVisible(d.GetSafeHwnd())) << "no display: run under xvfb-run";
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

}  // namespace
