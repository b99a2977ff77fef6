// The platform pieces the companion programs are reached through: windows of other processes, named
// shared blocks, and program starts without a shell.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "dialogs/LcdTestSupport.h"
#include "platform/proc/StartProgram.h"
#include "platform/shm/SharedBlock.h"
#include "platform/window/PublishedWindow.h"

namespace {

using namespace platform::win;
using lcdtest::ScopedEnvironment;

struct Got {
    std::uint32_t uMsg;
    WPARAM wParam;
};

// A published window of this process served on its own thread, as another program's window would be.
class ServedWindow {
public:
    ServedWindow(const std::string& title, std::function<LRESULT(std::uint32_t, WPARAM)> fn = nullptr)
        : m_Window(title, [this, fn](HWND, std::uint32_t m, WPARAM w, LPARAM) {
              {
                  std::lock_guard lock(m_Mutex);
                  m_Got.push_back({m, w});
              }
              return fn ? fn(m, w) : LRESULT{static_cast<LRESULT>(w) + 1};
          })
    {
        m_Thread = std::thread([this] { m_Window.Serve(); });
    }
    ~ServedWindow() { Stop(); }
    void Stop()
    {
        m_Window.Quit();
        if (m_Thread.joinable())
            m_Thread.join();
    }
    std::vector<Got> Got_()
    {
        std::lock_guard lock(m_Mutex);
        return m_Got;
    }
    PublishedWindow& Window() { return m_Window; }

private:
    std::mutex m_Mutex;
    std::vector<Got> m_Got;
    PublishedWindow m_Window;
    std::thread m_Thread;
};

class PlatformLink : public ::testing::Test {
protected:
    platform::ScopedTempFolder m_Work{"hxlcdp"};
    ScopedEnvironment m_Windows{"HALVORIN_WINDOWS_DIR", m_Work.Path() + "/win"};
    ScopedEnvironment m_Shm{"HALVORIN_SHM_PREFIX", lcdtest::UniquePrefix()};
};

TEST_F(PlatformLink, WindowOfAnotherProcessIsFoundSentToAndPostedToInOrder)
{
    ServedWindow editor("LCD Editor");
    ASSERT_TRUE(editor.Window().IsPublished());
    EXPECT_EQ(nullptr, FindWindow("LCD"));
    const HWND h = FindWindow("lcd editor");  // titles compare case-blind, as the platform's do
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(editor.Window().Number(), WindowNumber(h));
    EXPECT_EQ(h, WindowFromNumber(WindowNumber(h)));
    EXPECT_EQ("LCD Editor", GetWindowTitle(h));

    EXPECT_TRUE(PostMessage(h, WM_USER + 1, 10, 0));
    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    EXPECT_TRUE(SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(SetForegroundWindow(h));
    EXPECT_EQ(21, SendMessage(h, WM_USER + 2, 20, 0));
    LRESULT r = 0;
    EXPECT_TRUE(SendMessageTimeout(h, WM_USER + 8, 30, 0, SMTO_BLOCK, 10000, &r));
    EXPECT_EQ(31, r);
    const std::vector<Got> got = editor.Got_();
    ASSERT_EQ(6u, got.size());
    EXPECT_EQ(WM_USER + 1, got[0].uMsg);
    EXPECT_EQ(WM_SHOWWINDOW, got[1].uMsg);
    EXPECT_EQ(static_cast<WPARAM>(SW_HIDE), got[1].wParam);
    EXPECT_EQ(WM_WINDOWPOSCHANGED, got[2].uMsg);
    EXPECT_EQ(static_cast<WPARAM>(-1), got[2].wParam);
    EXPECT_EQ(WM_ACTIVATEAPP, got[3].uMsg);
    EXPECT_EQ(20u, got[4].wParam);
    EXPECT_EQ(30u, got[5].wParam);
}

TEST_F(PlatformLink, AWindowThatEndedIsNoWindowAndAnUnansweredSendFails)
{
    HWND h = nullptr;
    std::uint32_t n = 0;
    {
        ServedWindow editor("LCD Editor", [](std::uint32_t, WPARAM) { return LRESULT{1}; });
        h = FindWindow("LCD Editor");
        n = WindowNumber(h);
        ASSERT_TRUE(IsWindow(h));
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(nullptr, WindowFromNumber(n));
    EXPECT_EQ(nullptr, FindWindow("LCD Editor"));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(0, SendMessage(h, WM_USER, 0, 0));
    LRESULT r = 7;
    EXPECT_FALSE(SendMessageTimeout(h, WM_USER, 0, 0, SMTO_BLOCK, 10000, &r));
    EXPECT_EQ(7, r);

    // A window that never serves: the send waits out its time-out and fails.
    PublishedWindow silent("Silent", nullptr);
    const HWND hSilent = FindWindow("Silent");
    ASSERT_TRUE(IsWindow(hSilent));
    EXPECT_FALSE(SendMessageTimeout(hSilent, WM_USER, 0, 0, SMTO_BLOCK, 1, &r));
}

TEST_F(PlatformLink, ANumberFromAFileNamesNothingWhenNoWindowHasIt)
{
    EXPECT_EQ(nullptr, WindowFromNumber(0));
    EXPECT_EQ(nullptr, WindowFromNumber(0x1234abcd));
    // A registry folder open to other users is refused: nothing is published or found there.
    ::chmod((m_Work.Path() + "/win").c_str(), 0755);
    PublishedWindow w("Open", nullptr);
    EXPECT_FALSE(w.IsPublished());
    EXPECT_EQ(nullptr, FindWindow("Open"));
}

TEST_F(PlatformLink, SharedBlocksKeepTheirContentWhileHeldAndStartFromZeros)
{
    CSharedBlock a;
    ASSERT_EQ(1, a.Create("structHalvorinState", 2050));
    EXPECT_EQ(2050u, a.GetSize());
    EXPECT_STREQ("structHalvorinState", a.GetName());
    a.GetData()[0] = 3;
    BYTE* const before = a.GetData();
    // Made again by the same name: the same memory, the same view.
    ASSERT_EQ(1, a.Create("structHalvorinState", 2050));
    EXPECT_EQ(before, a.GetData());
    CSharedBlock b;
    ASSERT_EQ(1, b.Create("structHalvorinState", 2050));
    EXPECT_EQ(3, b.GetData()[0]);
    a.Close();
    EXPECT_EQ(nullptr, a.GetData());
    EXPECT_EQ(0u, a.GetSize());
    b.Close();
    ASSERT_EQ(1, b.Create("structHalvorinState", 2050));
    EXPECT_EQ(0, b.GetData()[0]);  // the last holder let go: a new block

    // A larger view than the block there is cannot be mapped; the block stays unmapped.
    CSharedBlock bigger;
    EXPECT_EQ(0, bigger.Create("structHalvorinState", 4096));
    EXPECT_EQ(nullptr, bigger.GetData());
    CShareMemory seg;
    ASSERT_EQ(1, seg.Create("shareChipInfo_-12"));
    EXPECT_EQ(260u, seg.GetSize());
    // Names the system cannot hold, and no name, leave the segment unmapped.
    EXPECT_EQ(0, seg.Create(std::string(300, 'n').c_str()));
    EXPECT_EQ(nullptr, seg.GetData());
    EXPECT_EQ(0, seg.Create(""));
}

TEST_F(PlatformLink, ProgramsGetTheirArgumentsExactlyAndNoShell)
{
    const std::string log = m_Work.Path() + "/touch.log";
    ScopedEnvironment env("HALVORIN_TOUCH_KEY_LOG", log);
    const std::string marker = m_Work.Path() + "/pwned";
    const std::vector<std::string> args = {"1 2",  "\"q\"", "$(touch " + marker + ")", "; touch " + marker, "'x'", "",
                                           "a\\b", "*"};
    ASSERT_TRUE(platform::proc::StartProgram(lcdtest::TouchKeyProgram(), args));
    const std::string text = lcdtest::WaitForFile(log, "error");
    std::string expected = "args 8\n";
    for (const std::string& a : args)
        expected += "arg: " + a + "\n";
    EXPECT_EQ(expected + "error: chip number\n", text);
    EXPECT_FALSE(lcdtest::Exists(marker));

    EXPECT_FALSE(platform::proc::StartProgram(m_Work.Path() + "/no-such-program", {}));
    EXPECT_FALSE(platform::proc::StartProgram(log, {}));  // not executable

    std::vector<std::string> seen;
    platform::proc::SetStartHook([&](const std::string& p, const std::vector<std::string>& a) {
        seen = a;
        seen.insert(seen.begin(), p);
        return true;
    });
    EXPECT_TRUE(platform::proc::StartProgram("/x/Pindle.exe", {"1"}));
    platform::proc::SetStartHook(nullptr);
    EXPECT_EQ((std::vector<std::string>{"/x/Pindle.exe", "1"}), seen);
}

// A program started from a thread that blocks SIGTERM and SIGINT, in a process that ignores SIGQUIT
// (as hxhost does while it runs a session), starts with nothing blocked and every signal's default
// action, so SIGTERM ends it; it leads a session of its own and is no child of the caller.
TEST_F(PlatformLink, ProgramsStartWithTheSignalsReset)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigset_t before;
    ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &blocked, &before));
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction quitBefore = {};
    ASSERT_EQ(0, sigaction(SIGQUIT, &ignore, &quitBefore));
    const std::string out = m_Work.Path() + "/status";
    // The shell reads its own status with its built-ins: while it forks a program (cat) it blocks every
    // signal for a moment, which that program could see.
    const bool bStarted =
        platform::proc::StartProgram("/bin/sh",
                                     {"-c",
                                      "while IFS= read -r l; do printf '%s\\n' \"$l\"; done </proc/$$/status >'" + out +
                                          "'.tmp && mv '" + out + "'.tmp '" + out + "'"});
    sigaction(SIGQUIT, &quitBefore, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(bStarted);

    std::map<std::string, std::string> fields;
    std::istringstream lines(lcdtest::WaitForFile(out, "NSsid"));
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        const size_t value = line.find_first_not_of(" \t", colon + 1);
        if (colon != std::string::npos && value != std::string::npos)
            fields[line.substr(0, colon)] = line.substr(value);
    }
    EXPECT_EQ("0000000000000000", fields["SigBlk"]);
    // Signals 1 to 31; glibc's spawn leaves its two internal ones (32, 33) ignored, which no user sends.
    EXPECT_EQ(0u, std::strtoull(fields["SigIgn"].c_str(), nullptr, 16) & 0x7FFFFFFFu) << fields["SigIgn"];
    EXPECT_EQ(fields["Pid"], fields["NSsid"]);
    EXPECT_NE(std::to_string(getpid()), fields["PPid"]);
}

}  // namespace
