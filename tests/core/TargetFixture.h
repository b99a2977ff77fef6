// Target control tests: the driver's target code against the simulated board, as the IDE drives it.
//
// Every test starts from the driver as loaded, with a chip description filled in here (an ICE-code chip
// with 8 KB of flash, 256 bytes of XDATA at 0 and 32 bytes of LCD RAM at 0x400), the test IDE's window,
// callback, PC variable and breakpoint list handed over, and the IDE's memory map (code, XDATA bank 0,
// DATA, SFR, IDATA), and a state folder of its own. Time is the fake clock's. ConnectBoard() starts a board with the sample project's
// program, connects the central object to it and resets the target, as the IDE does after connecting.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chipdb/IcInfo.h"
#include "core/HostFixture.h"
#include "ice/SimBoardProcess.h"
#include "platform/Clock.h"
#include "platform/TempFolder.h"

namespace targettest {

// The sample program (testdata/project): step() at 0x015C, main() at 0x017A, whose call of step() at
// 0x0187 returns to 0x018A; counter at DATA 0x08, incremented once by every call of step().
inline constexpr DWORD kStep = 0x015C;
inline constexpr DWORD kCallStep = 0x0187;
inline constexpr DWORD kReturnToMain = 0x018A;
inline constexpr BYTE kCounter = 0x08;
inline constexpr DWORD kFlashSize = 0x2000;

// The memory spaces as the IDE's addresses carry them in their top byte.
inline constexpr DWORD kCode = 0xFF000000u;
inline constexpr DWORD kXdata = 0x01000000u;
inline constexpr DWORD kData = 0xF0000000u;
inline constexpr DWORD kIdata = 0xF3000000u;
inline constexpr DWORD kPdata = 0xFE000000u;

std::string SampleHex();
// The sample chip described in _gIcInfo; the board profile that goes with it.
void DescribeChip(CIcInfo& chip);
std::string SampleProfile();
// The sample program loaded into the board, the central object connected to it and the target reset;
// false when a step failed.
bool ConnectCentralObject(CSimBoards& boards);
void DisconnectCentralObject();

class TargetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the board (profile lines added to the sample chip's), connects and resets; the code the
    // board holds then is the reference of ExpectCodeUntouched.
    void ConnectBoard(const std::string& profileExtra = "", SimLink link = SimLink::Socket);
    std::string Ctl(const std::string& command);
    std::vector<BYTE> Dump(const std::string& space, unsigned addr, unsigned len);
    // Exchanges per command since the last ResetCounters ("R1", "W8", ...), and their total.
    std::map<std::string, unsigned> Counters();
    void ResetCounters() { Ctl("counters reset"); }
    // Code memory is byte for byte what it was after connecting: no break opcode stayed behind.
    void ExpectCodeUntouched();

    // The entries as the IDE calls them.
    DWORD Read(DWORD dwAdr, std::vector<BYTE>& buf, DWORD n, DWORD* pErrAdr = nullptr);
    DWORD Write(DWORD dwAdr, std::vector<BYTE> bytes, DWORD* pErrAdr = nullptr);
    BYTE ReadByte(DWORD dwAdr);
    DWORD Pc() const { return m_Ide.dwPC & 0xFFFF; }
    HostBreakpoint* AddBreak(DWORD dwCode, DWORD dwPassCount = 1, DWORD dwKind = 0);
    // Lines of the IDE's output window since the test began, without their line ends.
    std::vector<std::string> WindowLines();

    platform::ScopedTempFolder m_State{"hxstate"};  // the user's state folder (break journals)
    platform::FakeClock m_Clock;
    std::unique_ptr<platform::ScopedClock> m_pClockScope;
    hosttest::TestIde m_Ide;
    std::unique_ptr<CSimBoards> m_pBoards;
    std::vector<BYTE> m_CodeAtConnect;
    std::vector<std::unique_ptr<HostBreakpoint>> m_Breaks;
};

}  // namespace targettest
