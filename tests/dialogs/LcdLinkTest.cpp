// The LCD editor link against the editor stand-in, started for real from the build's driver folder:
// what the editor saw (its record), what the project option file keeps, and the target code's hooks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "LcdTestSupport.h"
#include "chipdb/IcInfo.h"
#include "common/IniFile.h"
#include "core/session/DriverState.h"
#include "core/session/Globals.h"
#include "core/session/LcdLinks.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/LcdLink.h"
#include "platform/Clock.h"
#include "platform/proc/StartProgram.h"
#include "platform/ui/UiScript.h"
#include "platform/window/PublishedWindow.h"

namespace {

using namespace platform::win;
using lcdtest::Lines;
using lcdtest::ScopedEnvironment;

constexpr std::uint32_t kBreakNow = WM_APP + 1;
constexpr std::uint32_t kSync = WM_APP + 2;

// Upper-case hex, two digits per byte with no separators, as the editor records RAM; b holds two
// digits plus the terminator.
std::string Hex(const BYTE* p, std::size_t n)
{
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

// Upper-case hex without leading zeros, the form window numbers take in owner lines.
std::string Upper(std::uint32_t n)
{
    char b[16];
    std::snprintf(b, sizeof b, "%X", n);
    return b;
}

class LcdLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Globals are reset before and after each test so that chip data, counters and stored
        // windows from another test cannot leak in.
        ResetGlobals();
        ASSERT_FALSE(m_Work.Path().empty());
        gstrDriverFolder = HX_DRIVER_DIR;
        gstrOutputBase = m_Work / "demo";
        gstrProjectBase = m_Work / "demo";
        gstrProjectFolder = m_Work.Path() + "/";
        CIcInfo& chip = _gIcInfo;
        std::strcpy(chip.szChipName, "OZ51F20");
        // These chip values produce ChipLine: a segment count of 0x20 prints as 32, and the two
        // LCD addresses print relative to 0xF000.
        chip.LCD_SIZE = 0x20;
        chip.LCD_ADDR = 0x400;
        chip.LCD_ADDR1 = 0x480;
        chip.LCD_SEG = 0x20;
        chip.LCD_COM = 4;
        chip.LCD_ON = 0x9B;
        _gDrvState.hParentWnd = m_Host.Handle();
        bLcdView = 1;
        // The fake clock starts at 123456 ms, which becomes the link number and the stored tick of
        // a first start.
        m_Clock.AdvanceMs(123456);
        platform::ui::ClearJournal();
        // Every start is recorded as the program followed by its arguments. The editor really runs
        // only when m_bStartEditor is set; otherwise the start reports failure.
        m_Hook = [this](const std::string& program, const std::vector<std::string>& args) {
            m_Starts.push_back(args);
            m_Starts.back().insert(m_Starts.back().begin(), program);
            return m_bStartEditor && RealStart(program, args);
        };
        platform::proc::SetStartHook(m_Hook);
    }

    void TearDown() override
    {
        platform::proc::SetStartHook(nullptr);
        // Keeps closing editor windows until none is found, so a window that outlived its deadline
        // gets another WM_CLOSE.
        for (HWND h; (h = FindWindow(LCD_EDITOR_TITLE)) != nullptr;)
            CloseEditor(h);
        ResetGlobals();
    }

    // The editor as the shell would start it; the test goes on once its window is up.
    bool RealStart(const std::string& program, const std::vector<std::string>& args)
    {
        // The hook is removed during the real start so that StartProgram does not call back into
        // this hook; it is set again afterwards.
        platform::proc::SetStartHook(nullptr);
        const bool bStarted = platform::proc::StartProgram(program, args);
        platform::proc::SetStartHook(m_Hook);
        // All editors write one shared log, so the wait counts window lines and needs one per
        // editor started so far; the second editor in a test needs two.
        ++m_nEditors;
        const std::string needle = "window ";
        // The wait runs on real time, not the fake clock, because the editor runs as its own
        // process. A start whose wait times out still reports success.
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             bStarted && std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
            std::size_t windows = 0;
            for (const std::string& l : Lines(lcdtest::ReadFile(m_Log)))
                windows += l.rfind(needle, 0) == 0 ? 1 : 0;
            if (windows >= m_nEditors)
                break;
        }
        return bStarted;
    }

    void CloseEditor(HWND h)
    {
        // The message is posted, not sent, so the test does not block on the editor; IsWindow is
        // then polled for up to 20 seconds.
        PostMessage(h, WM_CLOSE, 0, 0);
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             IsWindow(h) && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // The editor's record, once it handled everything sent to it so far.
    std::vector<std::string> EditorLog()
    {
        if (HWND h = GetLcdEditorWindow(); IsWindow(h))
            SendMessage(h, kSync, 0, 0);
        return Lines(lcdtest::ReadFile(m_Log));
    }

    std::string Key(const char* key)
    {
        std::string value;
        // Reads the LCD state section of the project option file; a key never written comes back
        // empty, as the stop test expects.
        GetIniValue(ProjectOptionFilePath().c_str(), kSectionLcdState, key, value);
        return value;
    }

    std::string Pattern() const { return m_Work / "ICE BM.PAT"; }
    std::string LcdFile() const { return m_Work / "demo.LCD"; }
    std::string ChipLine() const
    {
        // Name, segments, commons, then the two LCD addresses minus 0xF000: 0x400 - 0xF000 =
        // -60416 and 0x480 - 0xF000 = -60288. The number after chip counts the text's characters.
        const std::string text = "OZ51F20;32;4;-60416;-60288;";
        return "chip " + std::to_string(text.size()) + " " + text;
    }
    // The lines of a start that made the segments, from the link on.
    std::vector<std::string> HandshakeLines(const std::string& link) const
    {
        // The link line carries the link number. The project and pattern counts are one more than
        // their visible characters; the project text is the path plus a slash.
        return {"link " + link + " 7",
                "owner " + std::to_string(Upper(WindowNumber(m_Host.Handle())).size()) + " " +
                    Upper(WindowNumber(m_Host.Handle())),
                ChipLine(), "project " + std::to_string(m_Work.Path().size() + 2) + " " + m_Work.Path() + "/",
                "pattern " + std::to_string(Pattern().size() + 1) + " " + Pattern()};
    }

    // Members are built in declaration order: m_Log needs m_Work's path, and m_EditorLog needs
    // m_Log, so this order must stay.
    platform::ScopedTempFolder m_Work{"hxlcd"};
    ScopedEnvironment m_Windows{"HALVORIN_WINDOWS_DIR", m_Work.Path() + "/win"};
    ScopedEnvironment m_Shm{"HALVORIN_SHM_PREFIX", lcdtest::UniquePrefix()};
    std::string m_Log = m_Work / "editor.log";
    ScopedEnvironment m_EditorLog{"HALVORIN_LCD_EDITOR_LOG", m_Log};
    platform::FakeClock m_Clock;
    // Installs the fake clock for the test's lifetime, so the code's sleeps show up in SleptMs.
    platform::ScopedClock m_UseClock{m_Clock};
    Window m_Host{"IDE", [](HWND, std::uint32_t, WPARAM, LPARAM) { return LRESULT{0}; }};
    std::vector<std::vector<std::string>> m_Starts;
    platform::proc::StartHook m_Hook;
    bool m_bStartEditor = true;
    // The number of editors really started, used by RealStart's wait on the shared log.
    std::size_t m_nEditors = 0;
};

// Returns the lines from index first on, or none when first is past the end; used to drop log
// lines written before a step.
std::vector<std::string> From(const std::vector<std::string>& lines, std::size_t first)
{
    return first < lines.size() ? std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end())
                                : std::vector<std::string>{};
}

TEST_F(LcdLinkTest, FirstStartMakesTheSegmentsAndHandsTheEditorEverything)
{
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));

    // Exactly one program start: the editor, with the LCD file as its only argument.
    ASSERT_EQ(1u, m_Starts.size());
    EXPECT_EQ((std::vector<std::string>{HX_DRIVER_DIR "/Segwright.exe", LcdFile()}), m_Starts[0]);
    EXPECT_EQ("OZ51F20\r\n", lcdtest::ReadFile(LcdFile()));  // made before the editor opens it
    const std::vector<std::string> log = EditorLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("start " + LcdFile(), log[0]);
    // The editor's window number, as the editor logged it, must match what the project option file
    // now keeps.
    EXPECT_EQ("window " + Key(kKeyLcdWinHwnd), log[1]);
    EXPECT_EQ(HandshakeLines("123456"), From(log, 2));  // no file message on a first start
    EXPECT_EQ("123456", Key(kKeyLcdTick));
    // The start sleeps 1200 ms on the fake clock; the reattach test expects the same amount.
    EXPECT_EQ(1200u, m_Clock.SleptMs());
    EXPECT_EQ(1, GetLcdStartCounter());
    EXPECT_EQ(123456, GetLcdLinkNumber());

    // The connect then tells it debugging starts and hands it the LCD RAM, with the LCD-on SFR after
    // the chip's LCD bytes.
    for (int i = 0; i < 256; ++i)
        _gDrvState.LcdRam[i] = static_cast<BYTE>(i);
    // LCD_ON is 0x9B, so the byte after the 0x20 LCD bytes comes from SfrImage[0x1B]; 0x5A
    // replaces LcdRam[0x20] in the 256 bytes sent.
    _gDrvState.SfrImage[0x1B] = 0x5A;
    NotifyLcdEditorStart();
    LCDUpdateRamNotice();
    BYTE expected[256];
    std::memcpy(expected, _gDrvState.LcdRam, 256);
    expected[0x20] = 0x5A;
    const std::vector<std::string> after = From(EditorLog(), log.size());
    EXPECT_EQ((std::vector<std::string>{"debug-start", "ram 256 " + Hex(expected, 256)}), after);
}

TEST_F(LcdLinkTest, ChipTextHoldsTheNameAndFourNumbers)
{
    struct Case {
        BYTE bySeg;
        BYTE byCom;
        DWORD dwAddr;
        DWORD dwAddr1;
        const char* pszText;
    };
    // Addresses print as the address minus 0xF000: 0xF010 gives 16, 0xF080 gives 128, and 0xEFFF
    // gives -1.
    const Case cases[] = {
        {0x20, 4, 0xF000, 0, "OZ51F20;32;4;0;0;"},  // no second LCD area: 0, not -61440
        {40, 8, 0xF010, 0xF080, "OZ51F20;40;8;16;128;"},
        {0xFF, 0, 0x400, 0xEFFF, "OZ51F20;255;0;-60416;-1;"},  // below 0xF000: negative
    };
    for (const Case& c : cases) {
        _gIcInfo.LCD_SEG = c.bySeg;
        _gIcInfo.LCD_COM = c.byCom;
        _gIcInfo.LCD_ADDR = c.dwAddr;
        _gIcInfo.LCD_ADDR1 = c.dwAddr1;
        EXPECT_EQ(c.pszText, LcdChipText());
    }
}

TEST_F(LcdLinkTest, LcdRamNoticeTakesTheLcdOnByteOnlyFromAnSfrAndNothingForFullLcdRam)
{
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    std::memset(_gDrvState.LcdRam, 0xEE, 256);
    // With the top bit of LCD_ON set, its low seven bits pick the SFR: 0x9F takes SfrImage[0x1F] =
    // 0x77, and 0x80 takes SfrImage[0] = 0x31 (the -2 case). Without the top bit, as with 0x1F, a
    // 0 is sent.
    _gDrvState.SfrImage[0x1F] = 0x77;
    struct Case {
        DWORD dwSize;
        BYTE byLcdOn;
        int nOnByte;  // the byte after the LCD bytes; -1: nothing posted
    };
    const Case cases[] = {
        {0x20, 0x9F, 0x77}, {0x20, 0x1F, 0x00}, {0xFF, 0x80, -2}, {0x100, 0x9F, -1}, {0x200, 0x9F, -1},
    };
    // From a size of 0x100 on, nothing is posted; 0xFF still posts, with the extra byte at index
    // 0xFF.
    for (const Case& c : cases) {
        _gIcInfo.LCD_SIZE = c.dwSize;
        _gIcInfo.LCD_ON = c.byLcdOn;
        // Set on each pass so the 0x80 case reads a known value at SFR index 0.
        _gDrvState.SfrImage[0] = 0x31;
        const std::size_t before = EditorLog().size();
        LCDUpdateRamNotice();
        const std::vector<std::string> got = From(EditorLog(), before);
        if (c.nOnByte == -1) {
            EXPECT_TRUE(got.empty()) << c.dwSize;
            continue;
        }
        BYTE expected[256];
        std::memset(expected, 0xEE, 256);
        expected[c.dwSize] = c.nOnByte == -2 ? 0x31 : static_cast<BYTE>(c.nOnByte);
        EXPECT_EQ(std::vector<std::string>{"ram 256 " + Hex(expected, 256)}, got) << c.dwSize;
    }
}

TEST_F(LcdLinkTest, ALiveStoredEditorIsReattachedWithItsLinkNumberAndNoSecondEditor)
{
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    const std::size_t first = EditorLog().size();

    // A later load of the library (its counter 0, another tick count) finds the editor by the number
    // the project option file keeps.
    ResetLcdStartCounter();
    // Time moves on, yet the link number stays 123456, because the start uses the one stored in
    // the project option file.
    m_Clock.AdvanceMs(1000);
    const std::uint64_t slept = m_Clock.SleptMs();
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    // Still one start: the stored editor is alive, so none is launched.
    EXPECT_EQ(1u, m_Starts.size());
    // The window is shown and raised first, then the handshake runs with the old link number;
    // because this is not a first start, the LCD file follows.
    std::vector<std::string> expected = {"show 9", "show 9", "zorder topmost", "foreground"};
    for (const std::string& l : HandshakeLines("123456"))
        expected.push_back(l);
    expected.push_back("file " + std::to_string(LcdFile().size()) + " " + LcdFile());
    EXPECT_EQ(expected, From(EditorLog(), first));
    // The reattach sleeps the same 1200 ms.
    EXPECT_EQ(1200u, m_Clock.SleptMs() - slept);

    // Once linked in this load, a re-attach sends the texts again without a new link.
    const std::size_t second = EditorLog().size();
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    const std::vector<std::string> third = From(EditorLog(), second);
    // The counter reaches 2 without a new link; the start writes eight lines, with the chip line
    // at index 4 and the file line last.
    ASSERT_EQ(8u, third.size());
    EXPECT_EQ(ChipLine(), third[4]);
    EXPECT_EQ("file " + std::to_string(LcdFile().size()) + " " + LcdFile(), third[7]);
    EXPECT_EQ(2, GetLcdStartCounter());
}

TEST_F(LcdLinkTest, ANewEditorAfterTheOldOneClosedLearnsANewLinkNumber)
{
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    CloseEditor(GetLcdEditorWindow());
    // Once the editor has closed, the connect's check finds no editor window.
    EXPECT_EQ(0, g_LcdLinks.pfnEditorWindowExists());
    m_Clock.AdvanceMs(5);
    const std::size_t before = Lines(lcdtest::ReadFile(m_Log)).size();
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    ASSERT_EQ(2u, m_Starts.size());
    const std::vector<std::string> log = From(EditorLog(), before);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("window " + Key(kKeyLcdWinHwnd), log[1]);
    // The new link is the fake clock at this start: 123456, plus the first start's 1200 ms of
    // sleeps, plus the 5 ms advance, giving 124661.
    const std::string link = std::to_string(123456 + 5 + 1200);
    EXPECT_EQ(HandshakeLines(link), From(log, 2));
    EXPECT_EQ(link, Key(kKeyLcdTick));
}

TEST_F(LcdLinkTest, AStoredNumberOfAnotherWindowIsNotTheEditor)
{
    PublishedWindow other("Calculator", nullptr);
    ASSERT_TRUE(other.IsPublished());
    char number[16];
    std::snprintf(number, sizeof number, "%x", other.Number());
    // A real published window's number is stored as if it were the editor's, together with a tick
    // of 77.
    ASSERT_TRUE(WriteProjectOption(kSectionLcdState, kKeyLcdWinHwnd, number));
    ASSERT_TRUE(WriteProjectOption(kSectionLcdState, kKeyLcdTick, "77"));
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    EXPECT_EQ(1u, m_Starts.size());  // a new editor, and the stored link number is not used
    // The stored tick 77 is replaced by this start's own tick.
    EXPECT_EQ("123456", Key(kKeyLcdTick));
}

TEST_F(LcdLinkTest, AnEditorThatNeverAnswersFailsTheStartWithTheTimeoutBox)
{
    // The hook records the start but runs nothing, so no window ever answers.
    m_bStartEditor = false;
    EXPECT_EQ(0, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    EXPECT_EQ(1u, m_Starts.size());
    // The timeout shows up as exactly one message box in the UI journal, which SetUp cleared.
    const std::vector<std::string> journal = platform::ui::Journal();
    ASSERT_EQ(1u, journal.size());
    EXPECT_NE(std::string::npos, journal[0].find("\"The LCD editor did not answer within 10 seconds.\"")) << journal[0];
    EXPECT_EQ(0, GetLcdStartCounter());
    EXPECT_EQ(0, g_LcdLinks.pfnEditorWindowExists());
    // A failed start stores 0 as the window number and leaves the counter at 0.
    EXPECT_EQ("0", Key(kKeyLcdWinHwnd));
    // No window: the notices go nowhere.
    NotifyLcdEditorStart();
    LCDUpdateRamNotice();
    NotifyLcdEditorStop();
}

TEST_F(LcdLinkTest, BreakSegmentEndsRunsOnlyWhenTheEditorWritesOne)
{
    EXPECT_EQ(-1, g_LcdLinks.pfnBreakSegmentByte());  // no segments yet
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    // The segments exist but hold no break yet.
    EXPECT_EQ(0, g_LcdLinks.pfnBreakSegmentByte());
    // The editor answers 1 once it has written the break, and the connect's hook then reads it.
    EXPECT_EQ(1, SendMessage(GetLcdEditorWindow(), kBreakNow, 0, 0));
    EXPECT_EQ(1, g_LcdLinks.pfnBreakSegmentByte());
    _gIcInfo.LCD_SIZE = 0;  // segments of an earlier LCD chip do not keep another chip's runs going
    EXPECT_EQ(-1, g_LcdLinks.pfnBreakSegmentByte());
}

TEST_F(LcdLinkTest, StopTellsTheEditorAndSendsTheLcdFileWithItsDefault)
{
    ASSERT_EQ(1, StartLcdEditor(Pattern().c_str(), LcdFile().c_str()));
    const std::size_t before = EditorLog().size();
    EXPECT_EQ("", Key(kKeyLcdLcdPath));
    // With no LCD path stored yet, stop stores the default, the project base plus .LCD, and sends
    // it as the file.
    g_LcdLinks.pfnStopLink();
    const std::string name = gstrProjectBase + ".LCD";
    EXPECT_EQ(name, Key(kKeyLcdLcdPath));
    const std::string file = "file " + std::to_string(name.size()) + " " + name;
    EXPECT_EQ((std::vector<std::string>{"debug-stop", file, "zorder bottom"}), From(EditorLog(), before));

    // The connect's own calls on a known editor.
    g_LcdLinks.pfnHideEditor();
    g_LcdLinks.pfnShowEditor();
    g_LcdLinks.pfnEditorToForeground();
    // before + 3 skips the three lines the stop wrote.
    EXPECT_EQ((std::vector<std::string>{"show 0", "zorder topmost", "show 5", "foreground"}),
              From(EditorLog(), before + 3));
}

TEST_F(LcdLinkTest, TextsTheSegmentsCannotHoldAreNotSent)
{
    // A 300-character file name: the pattern text does not fit in the segments, so its line is
    // left out and the rest of the handshake is unchanged.
    const std::string longPattern = m_Work / (std::string(300, 'p') + ".PAT");
    ASSERT_EQ(1, StartLcdEditor(longPattern.c_str(), LcdFile().c_str()));
    const std::vector<std::string> log = EditorLog();
    std::vector<std::string> expected = HandshakeLines("123456");
    // The pattern line is the last one in HandshakeLines, so pop_back drops just that line.
    expected.pop_back();
    EXPECT_EQ(expected, From(log, 2));
}

TEST_F(LcdLinkTest, TheLcdPageStyleSendsEveryMessageAndPausesAfterEach)
{
    Window owner3("Shell", [](HWND, std::uint32_t, WPARAM, LPARAM) { return LRESULT{0}; });
    LcdStartStyle style;
    // bSendEach adds a 300 ms pause after each message, and hOwner replaces the IDE window in the
    // owner line.
    style.bSendEach = true;
    style.hOwner = owner3.Handle();
    style.hReattachOrder = HWND_TOP;
    style.bGoOnAfterTimeout = true;
    ASSERT_EQ(1, RunLcdEditorStart(Pattern(), LcdFile(), style));
    // 300 after the link is made, 300 after the link message, then one pause after each of the owner,
    // chip, project and pattern messages.
    EXPECT_EQ(6u * 300, m_Clock.SleptMs());
    const std::vector<std::string> log = EditorLog();
    ASSERT_GE(log.size(), 4u);
    // Index 3 follows the start, window and link lines.
    EXPECT_EQ("owner " + std::to_string(Upper(WindowNumber(owner3.Handle())).size()) + " " +
                  Upper(WindowNumber(owner3.Handle())),
              log[3]);

    // Without an answer the page goes on after the box.
    ResetLcdStartCounter();
    CloseEditor(GetLcdEditorWindow());
    m_bStartEditor = false;
    EXPECT_EQ(1, RunLcdEditorStart(Pattern(), LcdFile(), style));
    EXPECT_EQ(1u, platform::ui::Journal().size());
}

}  // namespace
