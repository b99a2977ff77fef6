// A test IDE for the host entries: a window that records what the driver sends and posts to it, a
// callback that records its calls (and answers the function list from a script), and the IDE's PC
// variable and breakpoint list. Every test starts from a driver state as the library has it at load.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/HostRecords.h"
#include "core/entry/EntryTrace.h"
#include "core/entry/ExtMenu.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DialogLinks.h"
#include "core/session/DriverState.h"
#include "core/session/Globals.h"
#include "core/session/ProjectPaths.h"
#include "platform/window/Window.h"

extern "C" {
DWORD AG_Init(WORD nCode, void* vp);
DWORD AG_MemAcc(WORD nCode, BYTE* pB, HostAddress* pA, DWORD nMany);
DWORD AG_AllReg(WORD nCode, void* vp);
DWORD AG_RegAcc(WORD nCode, DWORD nReg, void* pV);
DWORD AG_MemAtt(WORD nCode, DWORD nAttr, HostAddress* pA);
DWORD AG_BpInfo(WORD nCode, DWORD* pA);
HostBreakpoint* AG_BreakFunc(WORD nCode, DWORD n1, DWORD* pA, HostBreakpoint* pBp);
DWORD AG_GoStep(WORD nCode, DWORD nSteps, HostAddress* pA);
DWORD AG_Serial(WORD nCode, DWORD a, DWORD b, void* vp);
DWORD AG_HistFunc(DWORD n1, DWORD n2, DWORD n3, DWORD n4);
DWORD EnumHx351(HostProjectRecord* argv, DWORD nCode);
std::int32_t DllHx3Cap(DWORD nCode, void* argv);
}

namespace hosttest {

struct WindowMessage {
    WPARAM wParam;
    std::string text;         // the text of wParam 6 and 12
    HostSerialRecord serial;  // the record of wParam 3
};

struct CallbackCall {
    int nCode;
    void* pArg;
    std::string text;  // command text (4), or the scope address in hex (21)
};

class TestIde {
public:
    TestIde();
    ~TestIde();

    HWND Window() const { return m_Window.Handle(); }
    UINT Message() const { return m_nMessage; }

    // Hands over window, instance, message, callback, PC variable and breakpoint list.
    void HandOver();
    // The same but the breakpoint list, as an IDE that only downloads does.
    void HandOverForDownload();

    std::vector<WindowMessage> Sent();
    std::vector<WPARAM> Posted();
    std::vector<std::string> Texts();
    std::vector<CallbackCall> Calls();
    void Clear();

    // Answers of callback 22, one per call; 0 when the list is used up.
    std::deque<HostFunctionRecord> Functions;

    DWORD dwPC = 0;
    HostBreakpoint* pBpHead = nullptr;

private:
    static LRESULT Procedure(TestIde* self, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);
    static void Post(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);
    static HostCallbackResult Callback(int nCode, void* pArg);

    std::mutex m_Mutex;
    UINT m_nMessage;
    platform::win::Window m_Window;
    std::vector<WindowMessage> m_Sent;
    std::vector<WPARAM> m_Posted;
    std::vector<CallbackCall> m_Calls;
};

// Puts the driver's globals back as they are at load and leaves the dialogs unlinked.
void ResetDriver();

// Makes the central object look connected (its two image buffers exist), as after a successful connect.
void ConnectTarget();

// A board chosen as the session's that takes every command and holds its target halted at the reset
// (PC 0, SP 7), for entries that only need a board to answer.
class CHaltedBoard {
public:
    CHaltedBoard();
    ~CHaltedBoard();
    CHaltedBoard(const CHaltedBoard&) = delete;
    CHaltedBoard& operator=(const CHaltedBoard&) = delete;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDriver(); }
    void TearDown() override { ResetDriver(); }
};

}  // namespace hosttest
