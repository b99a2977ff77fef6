// A drawn modal dialog with no script: the person at the screen plays it through the system's own
// messages (typed keys, clicks, Enter, Esc, the close box), and its owner is disabled meanwhile.
// Run under wine64 with a display (scripts/wine-run --display).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/ScriptedDialogCases.h"
#include "platform/ui/UiScript.h"

namespace {

using namespace hxtest;

// The dialog on the screen with its controls, and its modal loop running: the owner is disabled then.
HWND WaitForDialogWindow(HWND hOwner)
{
    for (int i = 0; i < 1000; ++i) {
        const HWND hWnd = ::FindWindowW(nullptr, L"Scripted dialog");
        if (hWnd && ::IsWindowVisible(hWnd) && ::GetDlgItem(hWnd, IDOK) && !(hOwner && ::IsWindowEnabled(hOwner)))
            return hWnd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

bool WaitForWindowGone(HWND hWnd)
{
    for (int i = 0; i < 1000; ++i) {
        if (!::IsWindow(hWnd))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct UserCase {
    const char* name;
    std::function<void(HWND hDlg)> finish;  // what ends the dialog, after typing and a click
    int nResult;
};

void PostKey(HWND hWnd, WPARAM key)
{
    ::PostMessageW(hWnd, WM_KEYDOWN, key, 1);
    ::PostMessageW(hWnd, WM_KEYUP, key, 0xC0000001);
}

TEST(WinDialogUser, WithoutAScriptThePersonAtTheScreenPlaysTheModalDialog)
{
    const UserCase cases[] = {
        {"Enter", [](HWND hDlg) { PostKey(::GetDlgItem(hDlg, kIdEdit), VK_RETURN); }, IDOK},
        {"Esc", [](HWND hDlg) { PostKey(::GetDlgItem(hDlg, kIdEdit), VK_ESCAPE); }, IDCANCEL},
        {"close box", [](HWND hDlg) { ::PostMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"OK clicked", [](HWND hDlg) { ::PostMessageW(::GetDlgItem(hDlg, IDOK), BM_CLICK, 0, 0); }, IDOK},
    };
    const HWND hOwner = ::CreateWindowExW(0, L"STATIC", L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hOwner, nullptr);
    const DWORD dialogThread = ::GetCurrentThreadId();
    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::LeaveToTheUser();
        CScriptedDialog dlg;
        bool bOwnerDisabled = false;
        bool bEnded = false;
        std::thread user([&] {
            const HWND hDlg = WaitForDialogWindow(hOwner);
            if (!hDlg) {
                ::PostThreadMessageW(dialogThread, WM_QUIT, 0, 0);
                return;
            }
            bOwnerDisabled = true;
            const HWND hEdit = ::GetDlgItem(hDlg, kIdEdit);
            for (wchar_t ch : std::wstring(L"abcdefgh"))
                ::PostMessageW(hEdit, WM_CHAR, ch, 1);
            ::PostMessageW(::GetDlgItem(hDlg, kIdCheck), BM_CLICK, 0, 0);
            c.finish(hDlg);
            bEnded = WaitForWindowGone(hDlg);
            if (!bEnded)
                ::PostThreadMessageW(dialogThread, WM_QUIT, 0, 0);
        });
        const int nResult = dlg.DoModal(hOwner);
        user.join();
        MSG msg;
        const bool bQuit = ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
        EXPECT_TRUE(bEnded) << "the dialog did not end";
        EXPECT_FALSE(bQuit);
        EXPECT_EQ(nResult, c.nResult);
        EXPECT_TRUE(bOwnerDisabled) << "the owner stayed enabled";
        EXPECT_TRUE(::IsWindowEnabled(hOwner));
        // What was typed and clicked reached the dialog, as far as it takes it.
        EXPECT_EQ(dlg.GetDlgItemText(kIdEdit), "abcdef");
        EXPECT_EQ(dlg.IsDlgButtonChecked(kIdCheck), BST_CHECKED);
    }
    ::DestroyWindow(hOwner);
    platform::ui::ClearScript();
}

// A quit request of the program ends the dialog with Cancel and stays for the program's own loop.
TEST(WinDialogUser, AQuitEndsTheDialogAndIsLeftForTheProgram)
{
    platform::ui::LeaveToTheUser();
    CScriptedDialog dlg;
    const DWORD dialogThread = ::GetCurrentThreadId();
    std::thread user([&] {
        WaitForDialogWindow(nullptr);
        ::PostThreadMessageW(dialogThread, WM_QUIT, 7, 0);
    });
    EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
    user.join();
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    platform::ui::ClearScript();
}

}  // namespace
