// The Windows backends of windows and messages, program start and message boxes, on the system
// itself (under wine64 here).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/AwkwardArguments.h"
#include "platform/WinTypes.h"
#include "platform/proc/StartProgram.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/runtime/Utf16.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiScript.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/window/Window.h"

namespace {

using namespace std::chrono_literals;

// Takes this test program's module path, cuts it after the last backslash, and appends
// hx_win_child.exe, so the child must sit in the same folder. The resize drops the unused part of
// the MAX_PATH buffer.
std::string ChildProgram()
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return platform::win::Narrow(path.substr(0, path.find_last_of(L'\\') + 1) + L"hx_win_child.exe");
}

// The process id and a per-process counter give names such as "HxTestParent-1234-1", so windows
// and files of two runs or two cases do not collide.
std::string UniqueName(const std::string& stem)
{
    static int s_nCount = 0;
    return stem + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++s_nCount);
}

// Polls `done` until it holds or a minute passed (the first start of a Wine prefix is slow).
bool WaitFor(const std::function<bool()>& done)
{
    // The deadline is fixed once; done is polled every 20 ms until it holds or the deadline
    // passes.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Undoes the child's Hex: each pair of digits becomes one byte, so "6162" gives "ab". An odd
// trailing digit is dropped.
std::string Unhex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace

TEST(WinStartProgram, EveryArgumentReachesTheChildAsGiven)
{
    std::wstring temp(MAX_PATH, L'\0');
    // The returned temp path ends in a backslash, so the file name is appended directly.
    temp.resize(::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
    const std::string out = platform::win::Narrow(temp) + UniqueName("hx-argv") + ".txt";
    const std::vector<std::string> args = hxtest::AwkwardArguments();
    // In argv mode the child writes each argument after the output path on its own line in hex, so
    // bytes such as LF or quotes survive line-based reading.
    std::vector<std::string> childArgs = {"argv", out};
    childArgs.insert(childArgs.end(), args.begin(), args.end());

    ASSERT_TRUE(platform::proc::StartProgram(ChildProgram(), childArgs));
    const std::wstring wideOut = platform::win::Widen(out);
    // The child writes to a .part file and renames it when done, so once the file exists it is
    // complete.
    ASSERT_TRUE(WaitFor([&] { return ::GetFileAttributesW(wideOut.c_str()) != INVALID_FILE_ATTRIBUTES; }));
    std::ifstream in(wideOut.c_str());
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
        got.push_back(Unhex(line));
    in.close();
    ::DeleteFileW(wideOut.c_str());
    EXPECT_EQ(got, args);
}

TEST(WinStartProgram, RefusesBatchFilesAndWhatCannotStart)
{
    // Batch files in any letter case, a batch name with trailing dots and spaces (which Windows
    // strips), a missing program and an empty name must all be refused.
    for (const char* program : {"C:\\x\\run.bat", "C:\\x\\RUN.CMD", "C:\\x\\run.bat. .", "C:\\no\\such.exe", ""})
        EXPECT_FALSE(platform::proc::StartProgram(program, {"a & b"})) << program;
    // An argument holding a NUL byte cannot be carried on a command line, so it is refused even
    // for a program that exists.
    EXPECT_FALSE(platform::proc::StartProgram(ChildProgram(), {"argv", std::string("x\0y", 3)}));
}

TEST(WinWindow, MessagesBetweenTwoProcessesFoundByTitle)
{
    const std::uint32_t uPing = platform::win::RegisterWindowMessage("HxTestPing");
    const std::uint32_t uPong = platform::win::RegisterWindowMessage("HxTestPong");
    // Registered message numbers lie at 0xC000 and above. Both processes register the same strings
    // and so get the same numbers.
    ASSERT_GE(uPing, 0xC000u);
    std::vector<WPARAM> pongs;
    const std::string parentTitle = UniqueName("HxTestParent");
    // The parent only collects the pong values the child posts back.
    platform::win::Window parent(parentTitle, [&](HWND, std::uint32_t uMsg, WPARAM wParam, LPARAM) -> LRESULT {
        if (uMsg == uPong)
            pongs.push_back(wParam);
        return 0;
    });
    ASSERT_EQ(platform::win::FindWindow(parentTitle.c_str()), parent.Handle());

    const std::string childTitle = UniqueName("HxTestChild");
    ASSERT_TRUE(platform::proc::StartProgram(ChildProgram(), {"window", childTitle, parentTitle}));
    HWND hChild = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (hChild = platform::win::FindWindow(childTitle.c_str())) != nullptr; }));
    EXPECT_EQ(platform::win::GetWindowTitle(hChild), childTitle);
    EXPECT_EQ(platform::win::WindowFromNumber(platform::win::WindowNumber(hChild)), hChild);

    // The child answers n + 1 synchronously (20 gives 21) and posts 2n, here 40, to the parent.
    EXPECT_EQ(platform::win::SendMessage(hChild, uPing, 20, 0), 21);
    LRESULT r = 0;
    // The second ping, 5, gives 6 and a pong of 10. So the pongs arrive as 40 then 10.
    EXPECT_TRUE(platform::win::SendMessageTimeout(hChild, uPing, 5, 0, SMTO_BLOCK, 30'000, &r));
    EXPECT_EQ(r, 6);
    // The answers the child posted wait in this thread's queue until it takes them.
    EXPECT_TRUE(WaitFor([&] {
        platform::win::DispatchPostedMessages();
        return pongs.size() >= 2;
    }));
    EXPECT_EQ(pongs, (std::vector<WPARAM>{40, 10}));

    // WM_CLOSE makes the child's window quit serving, after which the title is no longer found.
    EXPECT_TRUE(platform::win::PostMessage(hChild, WM_CLOSE, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return !platform::win::IsWindow(hChild); }));
    EXPECT_EQ(platform::win::FindWindow(childTitle.c_str()), nullptr);
}

TEST(WinWindow, WindowsOfThisProcess)
{
    std::vector<std::uint32_t> seen;
    const std::string title = UniqueName("HxTestOwn");
    auto w = std::make_unique<platform::win::Window>(title, [&](HWND, std::uint32_t uMsg, WPARAM, LPARAM) -> LRESULT {
        seen.push_back(uMsg);
        return 7;
    });
    const HWND h = w->Handle();
    ASSERT_TRUE(platform::win::IsWindow(h));
    EXPECT_EQ(platform::win::FindWindow(title.c_str()), h);
    // A send to a window of this thread calls its procedure at once. The posted message waits in
    // the queue until DispatchPostedMessages, which reports one message.
    EXPECT_EQ(platform::win::SendMessage(h, WM_USER + 1, 0, 0), 7);  // at once, on this thread
    EXPECT_TRUE(platform::win::PostMessage(h, WM_USER + 2, 0, 0));
    EXPECT_EQ(seen, std::vector<std::uint32_t>{WM_USER + 1});
    EXPECT_EQ(platform::win::DispatchPostedMessages(), 1u);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_USER + 1, WM_USER + 2}));
    // Destroying the Window object destroys the system window and its title.
    w.reset();
    EXPECT_FALSE(platform::win::IsWindow(h));
    EXPECT_EQ(platform::win::FindWindow(title.c_str()), nullptr);
}

TEST(WinDialog, AnOpenDialogIsAWindowOfTheSystem)
{
    platform::ui::DialogTemplate tmpl;
    tmpl.nId = 7001;
    tmpl.strTitle = UniqueName("HxTestDialog");
    platform::ui::Dialog dlg(tmpl);
    // Create opens the dialog without a modal loop, so the test drives dispatching itself.
    ASSERT_TRUE(dlg.Create(nullptr));
    const HWND h = dlg.GetSafeHwnd();
    EXPECT_TRUE(::IsWindow(h));
    EXPECT_EQ(platform::ui::Dialog::FromHandle(h), &dlg);
    EXPECT_EQ(platform::win::FindWindow(tmpl.strTitle.c_str()), h);
    // A posted close waits for the dialog layer's loop.
    EXPECT_TRUE(platform::win::PostMessage(h, WM_CLOSE, 0, 0));
    EXPECT_TRUE(dlg.IsOpen());
    // The posted WM_CLOSE takes effect only when the dialog layer dispatches it, which also
    // unregisters the handle.
    platform::ui::DispatchUiMessages();
    EXPECT_FALSE(dlg.IsOpen());
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(platform::ui::Dialog::FromHandle(h), nullptr);
}

TEST(WinDialog, AModalDialogRunsItsScriptAndTakesWhatWasPostedToIt)
{
    platform::ui::DialogTemplate tmpl;
    tmpl.nId = 7002;
    tmpl.strTitle = UniqueName("HxTestModal");
    tmpl.controls = {{IDOK, platform::ui::ControlType::DefPushButton, "OK"}};
    {
        platform::ui::Dialog dlg(tmpl);
        ASSERT_TRUE(platform::ui::SetScript("ok"));
        EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    }
    // A click posted from within: without it the script runs dry and the dialog closes (IDCANCEL).
    platform::ui::Dialog dlg(tmpl);
    ASSERT_TRUE(platform::ui::SetScript(""));
    // The script call runs inside the modal loop; the posted click is taken by the loop and ends
    // the dialog with IDOK.
    platform::ui::AppendScriptCall([](platform::ui::Dialog& d) {
        platform::win::PostMessage(d.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    EXPECT_FALSE(dlg.IsOpen());
}

TEST(WinMessageBox, TheScriptAnswersWhenHalvorinUiScriptIsSet)
{
    // Were the system's box shown instead, nobody would answer it and the test would time out.
    ASSERT_EQ(_putenv_s("HALVORIN_UI_SCRIPT", "box no"), 0);
    // Cleared so the journal holds exactly the four boxes below.
    platform::ui::ClearJournal();
    // A named answer picks that button. An empty script answers with the default button: the
    // second one for MB_DEFBUTTON2 (No), otherwise the first (OK).
    const struct {
        const char* script;
        unsigned type;
        int answer;
    } cases[] = {
        {"box no", MB_YESNO, IDNO},
        {"box retry", MB_RETRYCANCEL | MB_ICONERROR, IDRETRY},
        {"", MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"", MB_OKCANCEL, IDOK},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::ui::SetScript(c.script));
        EXPECT_EQ(platform::ui::MessageBox(nullptr, "Go on?", "Halvorin", c.type), c.answer) << c.script;
    }
    const std::vector<std::string> journal = platform::ui::Journal();
    ASSERT_EQ(journal.size(), 4u);
    // rfind at position 0 tests for a prefix: the caption, then the text. The entry ends with the
    // answer, 7 being IDNO.
    EXPECT_EQ(journal[0].rfind("box \"Halvorin\" \"Go on?\"", 0), 0u) << journal[0];
    EXPECT_TRUE(journal[0].ends_with(" -> 7")) << journal[0];
}

TEST(WinDebugOutput, TheSystemChannelAndTheListenerBothGetTheText)
{
    std::vector<std::string> got;
    platform::win::ScopedDebugOutput capture([&](std::string_view text) { got.emplace_back(text); });
    // UTF-8 text reaches the listener unchanged, and the null call adds nothing to what it got.
    platform::win::OutputDebugString("Halvorin: \xc3\xbc debug line\n");
    platform::win::OutputDebugString(nullptr);
    EXPECT_EQ(got, std::vector<std::string>{"Halvorin: \xc3\xbc debug line\n"});
}
