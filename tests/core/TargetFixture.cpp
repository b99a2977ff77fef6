/*
 * Builds the fixture the target tests share: a fixed chip description, the connect and disconnect
 * of the central object to a simulated board, and helpers for the board's control channel and the
 * driver's memory entries. SetUp resets the driver, installs the fake clock, points the state
 * folder into the test's own temporary folder, loads the messages and maps the IDE's memory
 * ranges; TearDown undoes this. Ctl, Dump, Counters, ResetCounters and ExpectCodeUntouched all go
 * through m_pBoards, so they need ConnectBoard first. AddBreak links nodes into the IDE's list
 * while m_Breaks owns them.
 */
#include "core/TargetFixture.h"

#include <cstdlib>
#include <sstream>

#include "TestEnv.h"
#include "chipdb/IcInfo.h"
#include "core/session/COzmiInfo.h"
#include "core/target/SessionState.h"
#include "ice/COzDriver.h"
#include "ice/SharedDeviceTable.h"
#include "ice/transport/IceLib.h"
#include "ice/transport/SimSocketTransport.h"
#include "platform/SystemInfo.h"
#include "platform/ui/UiScript.h"

namespace targettest {

void DescribeChip(CIcInfo& chip)
{
    chip.SetRomType(6);
    chip.unFlashSize = kFlashSize;
    chip.OPT_SADDR = kFlashSize;
    chip.XRAM_SADDR = 0;
    chip.XRAM_SIZE = 0x100;
    chip.LCD_ADDR = 0x400;
    chip.LCD_SIZE = 0x20;
    chip.ERASERSIZE = 0x100;
    chip.CHIP_ID = 0x7A1060;
    // The debug vector at 0x7B and the ICE monitor's section 0x1C00-0x1DFF are the ranges the
    // breakpoint and code-write tests expect to be refused.
    chip.VECTOR = 0x7B;
    chip.SADDR_ICE = 0x1C00;
    chip.EADDR_ICE = 0x1DFF;
    chip.bHasXram = 0;
    chip.bHasXramPlus = 0;
    chip.XramPlusBlocks.RemoveAll();
    chip.PageLock = {};
    chip.FreeCantEditSfr();
    std::snprintf(chip.ICE_NAME, sizeof(chip.ICE_NAME), "%s", "POMRA-51C");
}

std::string SampleProfile() { return ShippedProfile("OZ51F60") + "\nsteps_per_poll = 50\n"; }

// The steps run in order and the first failure returns false. The program is loaded before the
// transport is set, so the board holds it when the session begins.
bool ConnectCentralObject(CSimBoards& boards)
{
    bool bOk = false;
    boards.Ctl(0, "load " + SampleHex(), &bOk);
    if (!bOk)
        return false;
    IceLibSetTransport(std::make_shared<CSimSocketTransport>(ParseSimBoardList(boards.BoardList().c_str())));
    DevOZ4710ICE.AttachSession(&g_OzmiInfo);
    g_OzmiInfo.m_pChipInfo = &_gIcInfo;
    g_OzmiInfo.m_pOzDriver = &DevOZ4710ICE;
    g_OzmiInfo.m_bDownloadOnly = 0;
    g_OzmiInfo.m_bSessionReady = 1;  // the chip described in code stands in for the set-up
    BeginSession();
    // InitTarget reports failure with a nonzero result, AG_Init with a nonzero one too.
    if (g_OzmiInfo.InitTarget())
        return false;
    _gEVMode = eIceMode;
    return AG_Init(AG_EXECITEM | AG_RESET, nullptr) == 0;
}

// TearDown calls this even when no board was connected.
void DisconnectCentralObject()
{
    g_OzmiInfo.StopTarget();
    IceLibSetTransport(nullptr);
    SharedDeviceTable().Detach();
    DevOZ4710ICE.AttachSession(nullptr);
}

std::string SampleHex() { return HX_SOURCE_DIR "/testdata/project/Objects/demo.hex"; }

void TargetTest::SetUp()
{
    hosttest::ResetDriver();
    m_pClockScope = std::make_unique<platform::ScopedClock>(m_Clock);
    // As on a machine where nothing has used the user's state folder yet: the driver makes it.
    ::setenv("XDG_STATE_HOME", (m_State / "local/state").c_str(), 1);
    platform::SetLanguageOverride(1033);
    platform::ui::ClearScript();
    platform::ui::ClearJournal();
    DescribeChip(_gIcInfo);
    g_OzmiInfo.m_pChipInfo = &_gIcInfo;
    g_OzmiInfo.m_pOzDriver = &DevOZ4710ICE;
    g_OzmiInfo.m_bDownloadOnly = 0;
    g_OzmiInfo.m_MessageTable.PickSystemLanguage();
    g_OzmiInfo.m_MessageTable.LoadMessageTable(HX_SOURCE_DIR "/testdata/messages/Halvorin.ozt");
    _gDrvState.OptValues = {OPT_DEFAULT_PORT, OPT_DEFAULT_BAUD, OPT_DEFAULT_FLAGS};
    m_Ide.HandOver();
    const struct {
        DWORD adr;
        DWORD len;
    } maps[] = {
        {0xFF000000u, 0x10000}, {0x01000000u, 0x10000}, {0xF0000000u, 0x80}, {0xF0000080u, 0x80}, {0xF3000000u, 0x100}};
    // The ranges are code and XDATA (64 KB each), DATA and SFR (0x80 each) and IDATA (0x100).
    for (const auto& m : maps) {
        HostAddress a{};
        a.Adr = m.adr;
        a.nLen = m.len;
        AG_MemAtt(AG_MEMMAP, 0, &a);
    }
}

void TargetTest::TearDown()
{
    DisconnectCentralObject();
    m_pBoards.reset();
    hosttest::ResetDriver();
    m_pClockScope.reset();
    ::unsetenv("XDG_STATE_HOME");
}

void TargetTest::ConnectBoard(const std::string& profileExtra, SimLink link)
{
    m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>{SampleProfile() + profileExtra}, link);
    ASSERT_TRUE(m_pBoards->Ready());
    ASSERT_TRUE(ConnectCentralObject(*m_pBoards));
    // The whole flash as read right after connecting is the reference for ExpectCodeUntouched.
    // Counters and IDE calls are cleared so a test sees only its own exchanges.
    m_CodeAtConnect = Dump("code", 0, kFlashSize);
    ResetCounters();
    m_Ide.Clear();
}

std::string TargetTest::Ctl(const std::string& command)
{
    bool bOk = false;
    const std::string answer = m_pBoards->Ctl(0, command, &bOk);
    EXPECT_TRUE(bOk) << command;
    return answer;
}

std::vector<BYTE> TargetTest::Dump(const std::string& space, unsigned addr, unsigned len)
{
    const std::string s = Ctl("dump " + space + " " + std::to_string(addr) + " " + std::to_string(len));
    // The board answers a dump as raw bytes in a string, one char per byte.
    return std::vector<BYTE>(s.begin(), s.end());
}

std::map<std::string, unsigned> TargetTest::Counters()
{
    std::map<std::string, unsigned> counts;
    std::istringstream lines(Ctl("counters"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            counts[line.substr(0, eq)] = static_cast<unsigned>(std::stoul(line.substr(eq + 1)));
    }
    return counts;
}

void TargetTest::ExpectCodeUntouched()
{
    const std::vector<BYTE> now = Dump("code", 0, kFlashSize);
    ASSERT_EQ(m_CodeAtConnect.size(), now.size());
    for (std::size_t i = 0; i < now.size(); ++i)
        ASSERT_EQ(m_CodeAtConnect[i], now[i]) << "code byte 0x" << std::hex << i;
}

DWORD TargetTest::Read(DWORD dwAdr, std::vector<BYTE>& buf, DWORD n, DWORD* pErrAdr)
{
    // The 0x5A filler shows which bytes the driver left unwritten.
    buf.assign(n, 0x5A);
    HostAddress a{};
    a.Adr = dwAdr;
    const DWORD r = AG_MemAcc(AG_READ, buf.data(), &a, n);
    if (pErrAdr)
        *pErrAdr = a.ErrAdr;
    return r;
}

DWORD TargetTest::Write(DWORD dwAdr, std::vector<BYTE> bytes, DWORD* pErrAdr)
{
    HostAddress a{};
    a.Adr = dwAdr;
    const DWORD r = AG_MemAcc(AG_WRITE, bytes.data(), &a, static_cast<DWORD>(bytes.size()));
    if (pErrAdr)
        *pErrAdr = a.ErrAdr;
    return r;
}

BYTE TargetTest::ReadByte(DWORD dwAdr)
{
    std::vector<BYTE> b;
    EXPECT_EQ(AG_OK, Read(dwAdr, b, 1));
    // A failed read still returns a byte: the 0x5A filler.
    return b[0];
}

HostBreakpoint* TargetTest::AddBreak(DWORD dwCode, DWORD dwPassCount, DWORD dwKind)
{
    auto node = std::make_unique<HostBreakpoint>();
    *node = {};
    // The address is put in code space, so AddBreak(0x15C) gives 0xFF00015C.
    node->dwFlags = HOST_BP_ENABLED | dwKind;
    node->dwAddress = 0xFF000000u | dwCode;
    node->dwPassCount = dwPassCount;
    HostBreakpoint** ppLink = &m_Ide.pBpHead;
    // Walking to the tail keeps the IDE's list in the order the breaks were added.
    while (*ppLink)
        ppLink = &(*ppLink)->pNext;
    *ppLink = node.get();
    // The IDE's list holds raw pointers into m_Breaks, so clearing m_Breaks goes together with
    // setting pBpHead to null.
    m_Breaks.push_back(std::move(node));
    return m_Breaks.back().get();
}

std::vector<std::string> TargetTest::WindowLines()
{
    std::vector<std::string> lines;
    for (const std::string& text : m_Ide.Texts()) {
        // Splitting each text on line ends turns a text that begins with a line end into an empty
        // line followed by its message.
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}

}  // namespace targettest
