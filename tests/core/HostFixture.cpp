/*
 * Gives the host-entry tests a test IDE and a board held halted. TestIde registers one window
 * message and a window whose procedure records each message of that number. HandOver passes the
 * window, message, callback, PC variable and breakpoint list to AG_Init. The static Post and
 * Callback reach the live TestIde through one file-level pointer, so the newest TestIde is the one
 * they record into, and destroying any TestIde cuts them off. The recorded lists sit behind one
 * mutex, since tests write to them from several threads.
 */
#include "HostFixture.h"

#include <cstdio>
#include <memory>

#include "ice/BoardStatus.h"
#include "ice/IceGlobals.h"
#include "ice/transport/IceRecorder.h"

namespace hosttest {

namespace {
// The TestIde that Post and Callback record into. The constructor sets it, the destructor clears
// it, and it is null while none exists.
TestIde* s_pIde = nullptr;
}

TestIde::TestIde()
    : m_nMessage(platform::win::RegisterWindowMessage("HxTestIdeMessage")),
      m_Window("Test IDE", [this](HWND, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
          return Procedure(this, uMsg, wParam, lParam);
      })
{
    // The driver's posts on this window go to Post, which records them apart from the sent
    // messages.
    m_Window.Handle()->pfnPost = &TestIde::Post;
    s_pIde = this;
}

TestIde::~TestIde() { s_pIde = nullptr; }

void TestIde::HandOver()
{
    // Each item must be accepted, which AG_Init shows by answering 0. The breakpoint list comes
    // last, and HandOverForDownload repeats the sequence without it.
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_PARENTWND, Window()));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_MESSAGE, reinterpret_cast<void*>(std::uintptr_t{m_nMessage})));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_CALLBACK, reinterpret_cast<void*>(&TestIde::Callback)));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_PCVAR, &dwPC));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_BPLIST, &pBpHead));
}

void TestIde::HandOverForDownload()
{
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_PARENTWND, Window()));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_MESSAGE, reinterpret_cast<void*>(std::uintptr_t{m_nMessage})));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_CALLBACK, reinterpret_cast<void*>(&TestIde::Callback)));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_PCVAR, &dwPC));
}

LRESULT TestIde::Procedure(TestIde* self, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    // Messages other than the registered one are ignored. Only the text and serial messages carry
    // a payload, and it is copied out of lParam into the record.
    if (uMsg != self->m_nMessage)
        return 0;
    WindowMessage m{wParam, {}, {}};
    if (wParam == HOST_MSG_TEXT || wParam == HOST_MSG_FLASHTEXT)
        m.text = reinterpret_cast<const char*>(lParam);
    else if (wParam == HOST_MSG_SERIAL)
        m.serial = *reinterpret_cast<const HostSerialRecord*>(lParam);
    std::lock_guard lock(self->m_Mutex);
    self->m_Sent.push_back(m);
    return 0;
}

void TestIde::Post(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    TestIde* self = s_pIde;
    // Only posts of the registered message with lParam 0 are kept; every other post is dropped.
    if (!self || uMsg != self->m_nMessage || lParam != 0)
        return;
    std::lock_guard lock(self->m_Mutex);
    self->m_Posted.push_back(wParam);
}

HostCallbackResult TestIde::Callback(int nCode, void* pArg)
{
    // With no TestIde alive the callback records nothing and answers 0.
    TestIde* self = s_pIde;
    if (!self)
        return 0;
    CallbackCall call{nCode, pArg, {}};
    if (nCode == HOST_CB_COMMAND) {
        call.text = static_cast<const char*>(pArg);
    } else if (nCode == HOST_CB_SCOPE) {
        // Sixteen bytes hold the eight hex digits of the scope address and the terminator.
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%08X", static_cast<const HostScopeRecord*>(pArg)->dwAddress);
        call.text = sz;
    }
    std::lock_guard lock(self->m_Mutex);
    self->m_Calls.push_back(call);
    // A function-list call takes the next scripted record and answers 1. Once the script is used
    // up it answers 0, which ends the list.
    if (nCode == HOST_CB_FUNCLIST && !self->Functions.empty()) {
        *static_cast<HostFunctionRecord*>(pArg) = self->Functions.front();
        self->Functions.pop_front();
        return 1;
    }
    return 0;
}

// Returns a copy taken under the lock, so a test can read it while the driver keeps writing.
std::vector<WindowMessage> TestIde::Sent()
{
    std::lock_guard lock(m_Mutex);
    return m_Sent;
}

std::vector<WPARAM> TestIde::Posted()
{
    std::lock_guard lock(m_Mutex);
    return m_Posted;
}

std::vector<std::string> TestIde::Texts()
{
    std::vector<std::string> texts;
    // Keeps only text and flash-text messages, in the order they were sent.
    for (const WindowMessage& m : Sent())
        if (m.wParam == HOST_MSG_TEXT || m.wParam == HOST_MSG_FLASHTEXT)
            texts.push_back(m.text);
    return texts;
}

std::vector<CallbackCall> TestIde::Calls()
{
    std::lock_guard lock(m_Mutex);
    return m_Calls;
}

void TestIde::Clear()
{
    std::lock_guard lock(m_Mutex);
    m_Sent.clear();
    m_Posted.clear();
    m_Calls.clear();
}

void ResetDriver()
{
    ResetGlobals();
    // The dialogs are not part of these test programs: a link a test planted goes.
    g_DialogLinks = {};
}

void ConnectTarget()
{
    // make_unique<BYTE[]> zero-fills both buffers. Assigning them releases any buffers from an
    // earlier connect.
    g_OzmiInfo._pROMBuf = std::make_unique<BYTE[]>(TARGET_IMAGE_SIZE);
    g_OzmiInfo._pNMIBuf = std::make_unique<BYTE[]>(TARGET_IMAGE_SIZE);
}

CHaltedBoard::CHaltedBoard()
{
    // One drive named "HALTED". Every exchange is answered TRUE, and a read of the PC register
    // also puts 7 + 3 into the status byte at STATUS_SP3.
    auto pBoard = std::make_shared<CIceRecorder>(std::vector<CIceRecorder::FakeDrive>{{'E', "HALTED"}});
    pBoard->SetResponder([](const IceExchangeRecord& rec, BYTE* pData) {
        if (rec.abCdb[0] == ICE_DIR_READ && rec.abCdb[6] == ICE_R_PC)
            pData[STATUS_SP3] = 7 + 3;
        return TRUE;
    });
    // The transport is set first, then the board is searched by name, then handle 0 becomes
    // g_hDev. The destructor clears g_hDev before removing the transport.
    IceLibSetTransport(pBoard);
    IceLibSearch("HALTED");
    g_hDev = IceLibGetHandle(0);
}

CHaltedBoard::~CHaltedBoard()
{
    g_hDev = nullptr;
    IceLibSetTransport(nullptr);
}

}  // namespace hosttest
