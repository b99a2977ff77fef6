// End to end: hxhost plays the IDE, pomra-sim the board with the sample project's OZ51F20, and the LCD
// editor stand-in the maker's editor, started by the driver from its folder. With the LCD view on, the
// connect starts the editor and links it, every halt hands it the chip's LCD RAM as the board holds it,
// and the editor's 1 in the break segment ends a run without end that breakpoints would go on with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "dialogs/LcdTestSupport.h"
#include "ice/SimBoardProcess.h"
#include "platform/window/Window.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using lcdtest::Lines;
using lcdtest::ScopedEnvironment;

const std::string kProject = HX_SOURCE_DIR "/testdata/project";
const std::string kProfile = HX_SOURCE_DIR "/sim/board/profiles/OZ51F20.profile";
constexpr std::uint32_t kSync = WM_APP + 2;

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

class LcdEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Work.Path().empty());
        fs::copy(kProject, Project(), fs::copy_options::recursive);
        fs::create_directories(m_Work / "tmp");
        fs::create_directories(m_Work / "state");
        m_pBoards = std::make_unique<CSimBoards>(
            std::vector<std::string>{lcdtest::ReadFile(kProfile) + "\nsteps_per_poll = 50\n"});
        ASSERT_TRUE(m_pBoards->Ready());
    }

    void TearDown() override
    {
        for (HWND h; (h = platform::win::FindWindow("LCD Editor")) != nullptr;) {
            platform::win::PostMessage(h, WM_CLOSE, 0, 0);
            while (platform::win::IsWindow(h))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string Project() const { return m_Work / "demo"; }

    // hxhost with the commands, in the environment this process has (the editor's settings); its output.
    std::vector<std::string> Host(const std::string& commands)
    {
        const std::string out = m_Work / "hxhost.out";
        ScopedEnvironment boards("HALVORIN_BOARDS", m_pBoards->BoardList());
        ScopedEnvironment tmp("TMPDIR", m_Work / "tmp");
        ScopedEnvironment state("XDG_STATE_HOME", m_Work / "state");
        ScopedEnvironment lang("HALVORIN_LANGID", "1033");
        ScopedEnvironment ui("HALVORIN_UI_LOG", m_Work / "ui.log");
        std::vector<std::string> args = {HX_BIN_DIR "/hxhost",
                                         "--driver",
                                         HX_DRIVER_DIR "/Halvorin.so",
                                         "--project",
                                         Project(),
                                         "--chip",
                                         "OZ51F20",
                                         "-e",
                                         commands};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, (m_Work / "hxhost.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(0, ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ));
        posix_spawn_file_actions_destroy(&fa);
        // A run that never ends would hold the test: hxhost gets a minute.
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "hxhost did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << lcdtest::ReadFile(out) << lcdtest::ReadFile(m_Work / "hxhost.err");
        return Lines(lcdtest::ReadFile(out));
    }

    // The editor's record once it handled all it was sent.
    std::vector<std::string> EditorLog()
    {
        if (HWND h = platform::win::FindWindow("LCD Editor"))
            platform::win::SendMessage(h, kSync, 0, 0);
        return Lines(lcdtest::ReadFile(m_Log));
    }

    platform::ScopedTempFolder m_Work{"hxlcde2e"};
    ScopedEnvironment m_Windows{"HALVORIN_WINDOWS_DIR", m_Work / "win"};
    ScopedEnvironment m_Shm{"HALVORIN_SHM_PREFIX", lcdtest::UniquePrefix()};
    std::string m_Log = m_Work / "editor.log";
    ScopedEnvironment m_EditorLog{"HALVORIN_LCD_EDITOR_LOG", m_Log};
    ScopedEnvironment m_BreakAfter{"HALVORIN_LCD_EDITOR_BREAK_AFTER", "3"};
    std::unique_ptr<CSimBoards> m_pBoards;
};

TEST_F(LcdEndToEndTest, TheEditorFollowsTheDebuggingAndEndsARunWithoutEnd)
{
    std::ofstream(Project() + "/Objects/demo_.ozd") << "[Project LCD state]\r\nLCD_VIEW = 1\r\n";
    // LCD RAM as the chip's LCD would show it, and a byte after it that the LCD-on byte replaces.
    bool bOk = false;
    m_pBoards->Ctl(0, "load " + kProject + "/Objects/demo.hex", &bOk);
    ASSERT_TRUE(bOk);
    m_pBoards->Ctl(0, "poke xdata 0x400 11 22 33 44", &bOk);
    ASSERT_TRUE(bOk);
    m_pBoards->Ctl(0, "poke xdata 0x41F 5A AB CD", &bOk);
    ASSERT_TRUE(bOk);

    const std::vector<std::string> out = Host("enum 2; connect; reset; bp add 0x15C 1; go; regs; disconnect");
    EXPECT_EQ(1u, Starting(out, "connect = 0").size());
    EXPECT_EQ(1u, Starting(out, "regs = PC=015C").size());
    EXPECT_EQ(1u, Starting(out, "disconnect = 0").size());

    const std::vector<std::string> log = EditorLog();
    ASSERT_FALSE(log.empty());
    const std::string lcdFile = Project() + "/Objects/demo.LCD";
    EXPECT_EQ("start " + lcdFile, log[0]);  // started by the connect with the project's LCD file
    const std::vector<std::string> links = Starting(log, "link ");
    ASSERT_EQ(1u, links.size());
    EXPECT_EQ(" 7", links[0].substr(links[0].size() - 2));  // every segment opened
    EXPECT_EQ(std::vector<std::string>{"chip 27 OZ51F20;32;4;-60416;-60288;"}, Starting(log, "chip "));
    EXPECT_EQ(1u, Starting(log, "debug-start").size());

    // The connect's notice, then one per halt: the editor breaks at its third, so the run went on from
    // the breakpoint at least once and ended without a stop request.
    const std::vector<std::string> rams = Starting(log, "ram 256 ");
    ASSERT_GE(rams.size(), 3u) << lcdtest::ReadFile(m_Log);
    std::string expected(512, '0');
    expected.replace(0, 8, "11223344");
    expected.replace(0x1F * 2, 2, "5A");  // the last LCD byte; the next one is the LCD-on byte (0 here)
    expected.replace(0x21 * 2, 2, "CD");
    EXPECT_EQ("ram 256 " + expected, rams.back());
    EXPECT_EQ(1u, Starting(log, "break").size());
    // Stop: the editor is told, gets the LCD file and goes to the bottom.
    const std::vector<std::string> tail(log.end() - 3, log.end());
    EXPECT_EQ((std::vector<std::string>{"debug-stop", "file " + std::to_string(lcdFile.size()) + " " + lcdFile,
                                        "zorder bottom"}),
              tail);
    EXPECT_EQ("OZ51F20\r\n", lcdtest::ReadFile(lcdFile));
}

TEST_F(LcdEndToEndTest, ASecondConnectShowsTheRunningEditorAndStartsNoOther)
{
    std::ofstream(Project() + "/Objects/demo_.ozd") << "[Project LCD state]\r\nLCD_VIEW = 1\r\n";
    const std::vector<std::string> out = Host("enum 2; connect; disconnect; connect; disconnect");
    EXPECT_EQ(2u, Starting(out, "connect = 0").size());

    const std::vector<std::string> log = EditorLog();
    EXPECT_EQ(1u, Starting(log, "start ").size()) << lcdtest::ReadFile(m_Log);
    EXPECT_EQ(1u, Starting(log, "link ").size()) << lcdtest::ReadFile(m_Log);
    EXPECT_EQ(2u, Starting(log, "debug-start").size());
    // The second connect: the editor is put on top and shown, told debugging starts and handed the LCD
    // RAM, and nothing of the start is sent again.
    const auto stop = std::find(log.begin(), log.end(), "debug-stop");
    const auto start = std::find(stop, log.end(), "debug-start");
    ASSERT_NE(log.end(), start);
    ASSERT_GE(start - stop, 2);
    EXPECT_EQ((std::vector<std::string>{"zorder topmost", "show 5"}), std::vector<std::string>(start - 2, start));
    const std::vector<std::string> after(start, log.end());
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(0u, after[1].rfind("ram 256 ", 0)) << after[1];
    EXPECT_EQ((std::vector<std::string>{"zorder topmost", "foreground"}),
              std::vector<std::string>(after.begin() + 2, after.begin() + 4));
    for (const char* prefix : {"chip ", "project ", "pattern ", "owner "})
        EXPECT_EQ(1u, Starting(log, prefix).size()) << prefix;
}

}  // namespace
