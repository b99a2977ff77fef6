// A dialog with a timer, driven by a script of waits, moves and WM_TIMER: the same expectations hold
// for the headless windows on Linux and the drawn ones on Windows.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"
#include "platform/window/Window.h"

namespace hxtest {

inline constexpr unsigned kTimerId = 1;
inline constexpr unsigned kTimerPeriodMs =
    5000;  // longer than a drawn run takes, so that only the script's waits count

class CTimedDialog : public platform::ui::Dialog {
public:
    CTimedDialog()
        : Dialog(platform::ui::DialogTemplate{
              7200,
              "Timed dialog",
              160,
              80,
              "MS Shell Dlg",
              8,
              {{IDOK, platform::ui::ControlType::DefPushButton, "OK", true, true, false, false, 50, 60, 50, 14}}})
    {
    }
    int nTicks = 0;

protected:
    bool OnInitDialog() override
    {
        SetTimer(kTimerId, kTimerPeriodMs);
        return true;
    }
    void OnTimer(unsigned id) override
    {
        if (id == kTimerId)
            ++nTicks;
    }
};

// Checks what the dialog holds at this point of the script.
inline void ExpectHeld(const char* what, std::function<void(CTimedDialog&)> check)
{
    platform::ui::AppendScriptCall([what, check = std::move(check)](platform::ui::Dialog& d) {
        SCOPED_TRACE(what);
        check(static_cast<CTimedDialog&>(d));
    });
}

// Waits fire the timer on the script's clock; WM_TIMER fires it at once and the next period counts
// from there; a killed timer stays quiet; a move puts the window where GetWindowRect says.
inline void RunTimedDialog()
{
    CTimedDialog dlg;
    ASSERT_TRUE(platform::ui::SetScript("wait 15000"));
    ExpectHeld("three periods", [](CTimedDialog& d) { EXPECT_EQ(d.nTicks, 3); });
    platform::ui::AppendScriptCall([](platform::ui::Dialog& d) {
        platform::win::SendMessage(d.GetSafeHwnd(), WM_TIMER, kTimerId, 0);
        platform::win::SendMessage(d.GetSafeHwnd(), WM_TIMER, kTimerId + 1, 0);
    });
    ASSERT_TRUE(platform::ui::AppendScript("wait 4999"));
    ExpectHeld("a tick of the system", [](CTimedDialog& d) { EXPECT_EQ(d.nTicks, 4); });
    ASSERT_TRUE(platform::ui::AppendScript("wait 1; move 100 120"));
    ExpectHeld("moved", [](CTimedDialog& d) {
        EXPECT_EQ(d.nTicks, 5);
        const RECT rc = d.GetWindowRect();
        EXPECT_EQ(rc.left, 100);
        EXPECT_EQ(rc.top, 120);
        EXPECT_GT(rc.right, 100);
        EXPECT_TRUE(d.KillTimer(kTimerId));
        EXPECT_FALSE(d.KillTimer(kTimerId));
    });
    ASSERT_TRUE(platform::ui::AppendScript("wait 20000"));
    ExpectHeld("killed", [](CTimedDialog& d) { EXPECT_EQ(d.nTicks, 5); });
    ASSERT_TRUE(platform::ui::AppendScript("ok"));
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(platform::ui::TakeScriptFailure(), "");
}

}  // namespace hxtest
