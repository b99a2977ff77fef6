// Breakpoints: the marks AG_BpInfo and AG_BreakFunc keep in the attribute words, the walk after a halt
// with pass counts and commands, and the placing of the break opcode for a run.
#include <filesystem>
#include <functional>

#include "core/TargetFixture.h"
#include "core/target/BreakJournal.h"
#include "core/target/Breakpoints.h"
#include "core/target/TargetContext.h"
#include "core/target/TargetMemory.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/ui/UiScript.h"

namespace targettest {
namespace {

TEST_F(TargetTest, BpInfoMarksOneAttributeWord)
{
    const struct {
        WORD nCode;
        WORD wBefore;
        DWORD dwResult;
        WORD wAfter;
    } cases[] = {
        {1, 0x8048, 0x48, 0x8048}, {7, 0x0017, 0x10, 0x0017}, {2, 0x0008, 0, 0x0008},
        {8, 0x0040, 0, 0x0008},    {8, 0x0000, 0, 0x0000},    {9, 0x0008, 0, 0x0040},
        {10, 0x0048, 0, 0x0000},   {11, 0x0040, 0, 0x0008},   {12, 0x0008, 0, 0x0008},
    };
    DWORD adr = kCode | 0x120;
    WORD* pAttr = GetAttrPtr(adr);
    ASSERT_NE(nullptr, pAttr);
    for (const auto& c : cases) {
        *pAttr = c.wBefore;
        EXPECT_EQ(c.dwResult, AG_BpInfo(c.nCode, &adr)) << "code " << c.nCode;
        EXPECT_EQ(c.wAfter, *pAttr) << "code " << c.nCode;
    }
    DWORD unmapped = 0xFF050000u;
    EXPECT_EQ(AG_NOATTRIBUTE, AG_BpInfo(1, &unmapped));
}

TEST_F(TargetTest, BpInfoDisablesAndKillsAllExecutionBreakpoints)
{
    HostBreakpoint* pOn = AddBreak(0x130);
    HostBreakpoint* pOff = AddBreak(0x140);
    pOff->dwFlags &= ~HOST_BP_ENABLED;
    AddBreak(0x150, 1, 1);
    *GetAttrPtr(pOn->dwAddress) = HOST_ATTR_BREAK;
    *GetAttrPtr(pOff->dwAddress) = HOST_ATTR_BREAKOFF;
    EXPECT_EQ(1u, AG_BpInfo(5, nullptr));  // enabled execution breakpoints
    EXPECT_EQ(HOST_ATTR_BREAKOFF, *GetAttrPtr(pOn->dwAddress));
    EXPECT_EQ(2u, AG_BpInfo(6, nullptr));  // every execution breakpoint
    EXPECT_EQ(0, *GetAttrPtr(pOn->dwAddress));
    EXPECT_EQ(0, *GetAttrPtr(pOff->dwAddress));
}

TEST_F(TargetTest, BreakFuncMarksByTheNodesState)
{
    HostBreakpoint* pBp = AddBreak(0x160);
    DWORD adr = pBp->dwAddress;
    WORD* pAttr = GetAttrPtr(adr);
    *pAttr = HOST_ATTR_BREAKOFF;
    EXPECT_EQ(pBp, AG_BreakFunc(1, 0, &adr, pBp));
    EXPECT_EQ(HOST_ATTR_BREAK, *pAttr);
    pBp->dwFlags &= ~HOST_BP_ENABLED;
    EXPECT_EQ(pBp, AG_BreakFunc(4, 0, &adr, pBp));
    EXPECT_EQ(HOST_ATTR_BREAKOFF, *pAttr);
    EXPECT_EQ(pBp, AG_BreakFunc(3, 0, &adr, pBp));
    EXPECT_EQ(HOST_ATTR_BREAKOFF, *pAttr);
    EXPECT_EQ(pBp, AG_BreakFunc(2, 0, &adr, pBp));
    EXPECT_EQ(0, *pAttr);
    pBp->dwFlags = HOST_BP_ENABLED | 2;
    EXPECT_EQ(nullptr, AG_BreakFunc(5, 0, &adr, pBp));
    pBp->dwFlags = HOST_BP_ENABLED | 1;
    EXPECT_EQ(pBp, AG_BreakFunc(5, 0, &adr, pBp));
    DWORD unmapped = 0xFF050000u;
    EXPECT_EQ(nullptr, AG_BreakFunc(1, 0, &unmapped, pBp));
}

// A breakpoint outside the chip's code, or on bytes the debugger keeps for itself, is refused when the
// IDE sets it, with a box that names it and the range; its neighbours are taken.
TEST_F(TargetTest, BreakpointsOnTheDebuggersBytesAreRefusedAtOnce)
{
    _gIcInfo.unCodeEndAddr = 0x1FEF;
    const struct {
        DWORD dwOffset;
        const char* box;  // "" when taken
    } cases[] = {
        {0x007A, ""},
        {0x007B, "at 0x007B is refused: it lies in the reserved bytes of the debug vector, 0x007B-0x0082."},
        {0x0082, "at 0x0082 is refused: it lies in the reserved bytes of the debug vector, 0x007B-0x0082."},
        {0x0083, ""},
        {0x1BFF, ""},
        {0x1C00, "at 0x1C00 is refused: it lies in the ICE monitor's section, 0x1C00-0x1DFF."},
        {0x1DFF, "at 0x1DFF is refused: it lies in the ICE monitor's section, 0x1C00-0x1DFF."},
        {0x1E00, ""},
        {0x1FEF, ""},
        {0x1FF0, "at 0x1FF0 is refused: it lies in the band gap and configuration bytes, 0x1FF0-0x1FFF."},
        {0x2000, "at 0x2000 is refused: it lies outside the chip's code memory, 0x0000-0x1FFF."},
        {0xFFFF, "at 0xFFFF is refused: it lies outside the chip's code memory, 0x0000-0x1FFF."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Format("0x%04X", static_cast<unsigned>(c.dwOffset)));
        platform::ui::ClearJournal();
        HostBreakpoint* pBp = AddBreak(c.dwOffset);
        DWORD adr = pBp->dwAddress;
        WORD* pAttr = GetAttrPtr(adr);
        ASSERT_NE(nullptr, pAttr);
        *pAttr = 0;
        const bool bTaken = *c.box == '\0';
        EXPECT_EQ(bTaken ? pBp : nullptr, AG_BreakFunc(1, 0, &adr, pBp));
        EXPECT_EQ(bTaken ? HOST_ATTR_BREAK : 0, *pAttr);
        const std::vector<std::string> journal = platform::ui::Journal();
        ASSERT_EQ(bTaken ? 0u : 1u, journal.size()) << ::testing::PrintToString(journal);
        if (!bTaken) {
            EXPECT_NE(std::string::npos,
                      journal[0].find(std::string("box \"Halvorin\" \"The breakpoint ") + c.box + "\""))
                << journal[0];
            // A run to the address would never meet its break: it does not start, and says why.
            m_Breaks.clear();
            m_Ide.pBpHead = nullptr;
            platform::ui::ClearJournal();
            HostAddress a{};
            a.Adr = adr;
            EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_TOADDR, 0, &a));
            EXPECT_EQ(std::vector<std::string>({platform::Format("box \"\" \"Go : the break at %04X cannot be "
                                                                 "placed; the target did not run.\\nThe breakpoint ",
                                                                 static_cast<unsigned>(c.dwOffset)) +
                                                c.box + "\" [ok] -> 1"}),
                      platform::ui::Journal());
        }
    }
}

TEST_F(TargetTest, WalkCountsPassesAndHandsCommandsToTheIde)
{
    HostBreakpoint* pCounted = AddBreak(0x170, 3);
    char command[] = "ws counter\n";
    HostBreakpoint* pCommand = AddBreak(0x180, 1);
    pCommand->pszCommand = command;
    AddBreak(0x190, 0);
    EXPECT_EQ(0, BrkWalk(pCounted->dwAddress));
    EXPECT_EQ(0, BrkWalk(pCounted->dwAddress));
    EXPECT_EQ(1, BrkWalk(pCounted->dwAddress));
    EXPECT_EQ(1u, pCounted->dwPassCount);
    EXPECT_EQ(0, BrkWalk(pCommand->dwAddress));
    EXPECT_EQ(0, BrkWalk(pCommand->dwAddress));
    int nCommands = 0;
    for (const auto& call : m_Ide.Calls())
        nCommands += call.nCode == HOST_CB_COMMAND && call.text == command;
    EXPECT_EQ(2, nCommands);
    EXPECT_EQ(1, BrkWalk(kCode | 0x190));  // a pass count of 0 stops like 1
    EXPECT_EQ(2, BrkWalk(kCode | 0x1A0));
    EXPECT_EQ(1, IsBreak(kCode | 0x190));
    EXPECT_EQ(0, IsBreak(kCode | 0x191));
}

TEST_F(TargetTest, PlacingNestsOnceAndTakesOutWhatItPlaced)
{
    ConnectBoard();
    HostBreakpoint* pBp = AddBreak(kStep);
    std::string debug;
    platform::win::ScopedDebugOutput capture([&](std::string_view text) { debug += text; });
    EXPECT_EQ(1, SaCBreaks(1, 0));
    EXPECT_EQ(0xA5, Dump("code", kStep, 1)[0]);
    // The board's break journal lists the break opcode while it is in code, and goes with it.
    const std::string board = TargetIce().GetCurrentBoardId();
    std::vector<JournaledBreak> listed;
    std::string why;
    ASSERT_EQ(eJournalRead, ReadBreakJournal(board, listed, why)) << why;
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(kStep, listed[0].dwOffset);
    EXPECT_EQ(m_CodeAtConnect[kStep], listed[0].byDisplaced);
    const unsigned nPlaced = Counters()["W8"];
    EXPECT_EQ(1, SaCBreaks(1, 0));
    EXPECT_EQ(nPlaced, Counters()["W8"]);
    // The IDE drops the breakpoint while it is placed: it still comes out.
    m_Ide.pBpHead = nullptr;
    EXPECT_EQ(1, SaCBreaks(0, 0));
    ExpectCodeUntouched();
    EXPECT_EQ(eJournalNone, ReadBreakJournal(board, listed, why));
    EXPECT_EQ(nPlaced + 1, Counters()["W8"]);
    EXPECT_EQ(1, SaCBreaks(0, 0));
    EXPECT_EQ(nPlaced + 1, Counters()["W8"]);
    // The debugger output names the breakpoint by its address, and the byte it put back.
    char szClear[64];
    std::snprintf(szClear, sizeof szClear, " CLR Success : adr= ff00015c opc=%02X  \n", m_CodeAtConnect[kStep]);
    EXPECT_NE(std::string::npos, debug.find(" SaCBreaks :set=1  breakCount = 01\n")) << debug;
    EXPECT_NE(std::string::npos, debug.find(" set Success : adr= ff00015c opc=A5\n")) << debug;
    EXPECT_NE(std::string::npos, debug.find(szClear)) << debug;
    (void)pBp;
}

// Break opcodes that go in without their journal are placed all the same, and the IDE's output says
// so once per connect: a crash would leave them where the next connect cannot put the code back.
TEST_F(TargetTest, BreakpointsWithoutTheirJournalAreToldOnce)
{
    ConnectBoard();
    AddBreak(kStep);
    const std::string board = TargetIce().GetCurrentBoardId();
    const std::string journal = BreakJournalPath(board);
    ASSERT_FALSE(journal.empty());
    const std::string noFolder = m_State / "not-a-folder";
    ASSERT_TRUE(platform::WriteFileBytes(noFolder, "a file"));
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string place;
    } cases[] = {
        {"the journal's place is taken", [&] { std::filesystem::create_directories(journal); }, journal},
        {"no state folder", [&] { ::setenv("XDG_STATE_HOME", noFolder.c_str(), 1); }, "the user's state folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        RestoreJournaledBreaks();  // as the connect does
        m_Ide.Clear();
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(1, SaCBreaks(1, 0));
            EXPECT_EQ(0xA5, Dump("code", kStep, 1)[0]);
            EXPECT_EQ(1, SaCBreaks(0, 0));
        }
        ExpectCodeUntouched();
        std::vector<std::string> told;
        for (const std::string& text : m_Ide.Texts())
            if (text.find("without their journal") != std::string::npos)
                told.push_back(text);
        ASSERT_EQ(1u, told.size());
        EXPECT_NE(std::string::npos, told[0].find(c.place + " cannot be written")) << told[0];
    }
}

// A session that died with break opcodes in code left the board's journal: the connect puts a listed
// byte back only where the chip holds the break opcode, and a journal that does not read as one writes
// nothing.
TEST_F(TargetTest, JournalOfADeadSessionIsPutBackWhereTheChipHoldsTheBreak)
{
    ConnectBoard();
    const std::string board = TargetIce().GetCurrentBoardId();
    ASSERT_FALSE(board.empty());
    const BYTE byStep = m_CodeAtConnect[kStep];
    const std::string poke = platform::Format("poke code 0x%X A5", static_cast<unsigned>(kStep));
    const std::string head = "Halvorin break journal 1\nboard " + board + "\n";
    const std::string entry = platform::Format("%04X %02X\n", static_cast<unsigned>(kStep), byStep);
    const struct {
        const char* what;
        std::string text;
        int restored;
    } cases[] = {
        // 0x0161 holds program code, 0x2100 lies past the chip's flash: neither is written.
        {"journal", head + entry + "0161 33\n2100 11\n", 1},
        {"another header", "Halvorin break journal 2\nboard " + board + "\n" + entry, 0},
        {"another board", "Halvorin break journal 1\nboard /elsewhere\n" + entry, 0},
        {"short line", head + entry + "0161 3\n", 0},
        {"not hexadecimal", head + entry + "01G1 33\n", 0},
        {"offset twice", head + entry + entry, 0},
        {"no line end at the header", "Halvorin break journal 1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ctl(poke);
        ASSERT_TRUE(platform::WriteFileBytes(BreakJournalPath(board), c.text));
        std::string debug;
        platform::win::ScopedDebugOutput capture([&](std::string_view text) { debug += text; });
        EXPECT_EQ(c.restored, RestoreJournaledBreaks());
        EXPECT_EQ(c.restored ? byStep : 0xA5, Dump("code", kStep, 1)[0]);
        EXPECT_EQ(m_CodeAtConnect[0x161], Dump("code", 0x161, 1)[0]);
        if (c.restored) {
            EXPECT_FALSE(platform::FileExists(BreakJournalPath(board)));
        } else {
            EXPECT_NE(std::string::npos, debug.find("ignored")) << debug;
        }
    }

    // A board that refuses the write keeps the entry for the next connect.
    Ctl(poke);
    ASSERT_TRUE(platform::WriteFileBytes(BreakJournalPath(board), head + entry));
    Ctl("fault W8 fail times=1");
    EXPECT_EQ(0, RestoreJournaledBreaks());
    std::vector<JournaledBreak> listed;
    std::string why;
    ASSERT_EQ(eJournalRead, ReadBreakJournal(board, listed, why));
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(1, RestoreJournaledBreaks());
    EXPECT_EQ(eJournalNone, ReadBreakJournal(board, listed, why));
    ExpectCodeUntouched();
}

}  // namespace
}  // namespace targettest
