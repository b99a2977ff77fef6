// With nobody scripted, the file dialogs and the folder browser are the system's own: they open with
// what the caller gave (title, initial name) and end as the person at the screen ends them, with the
// same results the headless ones give. Run under wine64 with a display (scripts/wine-run --display).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/FolderBrowser.h"
#include "platform/ui/UiScript.h"

namespace {

using platform::win::Narrow;

std::string TempFolder()
{
    wchar_t buf[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
    std::string folder = Narrow(std::wstring(buf, n));
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

struct Found {
    const std::string* pText;
    bool bFound;
};

// The system's dialog of the given thread, shown, with a child that reads `text`.
HWND WaitForSystemDialog(DWORD thread, const std::string& text)
{
    for (int i = 0; i < 1500; ++i) {
        HWND hFound = nullptr;
        struct Search {
            const std::string* pText;
            HWND* phFound;
        } search{&text, &hFound};
        ::EnumThreadWindows(
            thread,
            [](HWND hWnd, LPARAM lp) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(lp);
                wchar_t cls[16] = {};
                ::GetClassNameW(hWnd, cls, 16);
                if (!::IsWindowVisible(hWnd) || std::wstring(cls) != L"#32770")
                    return TRUE;
                Found found{s.pText, false};
                ::EnumChildWindows(
                    hWnd,
                    [](HWND hChild, LPARAM lpFound) -> BOOL {
                        auto& f = *reinterpret_cast<Found*>(lpFound);
                        wchar_t buf[1024] = {};
                        ::GetWindowTextW(hChild, buf, 1024);
                        f.bFound = Narrow(buf) == *f.pText;
                        return !f.bFound;
                    },
                    reinterpret_cast<LPARAM>(&found));
                if (found.bFound)
                    *s.phFound = hWnd;
                return !found.bFound;
            },
            reinterpret_cast<LPARAM>(&search));
        if (hFound)
            return hFound;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

std::string WindowText(HWND hWnd)
{
    wchar_t buf[256] = {};
    ::GetWindowTextW(hWnd, buf, 256);
    return Narrow(buf);
}

// Plays the person at the screen on another thread: waits for the dialog showing `text`, notes its
// caption, presses `button`. Nothing found: the dialog thread is told to quit, which ends the test.
class User {
public:
    User(std::string text, int button) : m_thread(::GetCurrentThreadId())
    {
        m_user = std::thread([this, text, button] {
            const HWND hDlg = WaitForSystemDialog(m_thread, text);
            if (!hDlg) {
                ::PostThreadMessageW(m_thread, WM_QUIT, 0, 0);
                return;
            }
            m_strCaption = WindowText(hDlg);
            ::PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        });
    }
    ~User() { Join(); }
    const std::string& Join()
    {
        if (m_user.joinable())
            m_user.join();
        return m_strCaption;
    }

private:
    DWORD m_thread;
    std::string m_strCaption;
    std::thread m_user;
};

struct FileCase {
    const char* name;
    bool bOpen;
    const char* fileName;  // in the temporary folder
    const char* defExt;
    unsigned flags;
    int button;
    const char* caption;
    const char* result;  // in the temporary folder; null: nothing chosen
};

TEST(WinSystemFileDialog, TheSystemsDialogOpensWithTheNameGivenAndEndsAsTheUserEndsIt)
{
    const std::string folder = TempFolder();
    std::ofstream(std::filesystem::path(platform::win::Widen(folder + "\\hx-present.hex"))) << ":00000001FF\n";
    const FileCase cases[] = {
        {"open, OK", true, "hx-present.hex", "hex", platform::ui::OFN_FILEMUSTEXIST | platform::ui::OFN_HIDEREADONLY,
         IDOK, "Open", "hx-present.hex"},
        {"open, Cancel", true, "hx-present.hex", "hex", platform::ui::OFN_FILEMUSTEXIST, IDCANCEL, "Open", nullptr},
        {"save, default extension", false, "hx-new", "hex", platform::ui::OFN_OVERWRITEPROMPT, IDOK, "Save As",
         "hx-new.hex"},
        {"save, Cancel", false, "hx-new", "hex", 0, IDCANCEL, "Save As", nullptr},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::LeaveToTheUser();
        platform::ui::FileDialogSpec spec;
        spec.bOpen = c.bOpen;
        spec.strDefExt = c.defExt;
        spec.strFileName = folder + "\\" + c.fileName;
        spec.strFilter = "Hex Files (*.hex)|*.hex|All Files (*.*)|*.*||";
        spec.flags = c.flags;
        std::string path = "untouched";
        User user(c.fileName, c.button);  // the system shows the name without its folder
        const bool bChosen = platform::ui::GetFileName(nullptr, spec, path);
        EXPECT_EQ(user.Join(), c.caption);
        MSG msg;
        EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the dialog was not found";
        EXPECT_EQ(bChosen, c.result != nullptr);
        EXPECT_EQ(path, c.result ? folder + "\\" + c.result : "untouched");
    }
    ::DeleteFileW(platform::win::Widen(folder + "\\hx-present.hex").c_str());
    platform::ui::ClearScript();
}

TEST(WinSystemFileDialog, TheSystemsFolderBrowserShowsTheTitleAndCancelChoosesNothing)
{
    platform::ui::LeaveToTheUser();
    const std::string title = "Please select a folder for storing received files :";
    std::string path = "untouched";
    User user(title, IDCANCEL);
    EXPECT_FALSE(platform::ui::BrowseForFolder(nullptr, title, path));
    user.Join();
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the browser was not found";
    EXPECT_EQ(path, "untouched");
    platform::ui::ClearScript();
}

}  // namespace
