#include "HostFixture.h"

#include <cstdio>

namespace hosttest {

namespace {
TestIde* s_pIde = nullptr;
}

TestIde::TestIde()
    : m_nMessage(platform::win::RegisterWindowMessage("HxTestIdeMessage")),
      m_Window("Test IDE", [this](HWND, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
          return Procedure(this, uMsg, wParam, lParam);
      })
{
    m_Window.Handle()->pfnPost = &TestIde::Post;
    s_pIde = this;
}

TestIde::~TestIde() { s_pIde = nullptr; }

void TestIde::HandOver()
{
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_PARENTWND, Window()));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_MESSAGE, reinterpret_cast<void*>(std::uintptr_t{m_nMessage})));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_CALLBACK, reinterpret_cast<void*>(&TestIde::Callback)));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_PCVAR, &dwPC));
    ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_BPLIST, &pBpHead));
}

LRESULT TestIde::Procedure(TestIde* self, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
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
    if (!self || uMsg != self->m_nMessage || lParam != 0)
        return;
    std::lock_guard lock(self->m_Mutex);
    self->m_Posted.push_back(wParam);
}

HostCallbackResult TestIde::Callback(int nCode, void* pArg)
{
    TestIde* self = s_pIde;
    if (!self)
        return 0;
    CallbackCall call{nCode, pArg, {}};
    if (nCode == HOST_CB_COMMAND) {
        call.text = static_cast<const char*>(pArg);
    } else if (nCode == HOST_CB_SCOPE) {
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%08X", static_cast<const HostScopeRecord*>(pArg)->dwAddress);
        call.text = sz;
    }
    std::lock_guard lock(self->m_Mutex);
    self->m_Calls.push_back(call);
    if (nCode == HOST_CB_FUNCLIST && !self->Functions.empty()) {
        *static_cast<HostFunctionRecord*>(pArg) = self->Functions.front();
        self->Functions.pop_front();
        return 1;
    }
    return 0;
}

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
    TraceClose();
    DriverState& s = _gDrvState;
    s.hResInstance = s.hSavedResInstance = s.hDrvInstance = nullptr;
    s.hParentWnd = nullptr;
    s.phHostDlgWnd = nullptr;
    s.pfnHostCallback = nullptr;
    s.nHostMsg = 0;
    s.pHostPC = nullptr;
    s.ppHostBpList = nullptr;
    s.bStopRequest = 0;
    s.bRunning = 0;
    s.dwFeatures = 0;
    s.bFlashOutput = 0;
    s.bRegsValid = 0;
    s.bDisconnected = 0;
    s.RegRecord = {};
    s.dwRunPC = 0;
    s.nTraceCalls = 0;
    s.OptValues = {};
    s.pHostProject = nullptr;

    g_OzmiInfo.StopTarget();
    g_OzmiInfo.m_MainLog.SetEnable(false);
    g_OzmiInfo.m_bSetupFailed = 0;
    g_OzmiInfo.m_bSessionReady = 0;
    g_OzmiInfo.m_bDownloadOnly = 1;
    g_OzmiInfo.m_bMakeMode = 0;
    g_OzmiInfo.m_bF01Flag = 0;
    g_OzmiInfo.m_bInitialised = 0;
    g_OzmiInfo.m_HostPaths = {};

    g_DialogLinks = {};
    ExtMenu[0].pDialog->nOpen = 0;
    ExtMenu[0].pDialog->hWnd = nullptr;

    for (std::string* p : {&gstrDriverPath, &gstrOutputBase, &gstrOutputFolder, &gstrProjectBase, &gstrProjectFolder,
                           &gstrChipName, &gstrDeviceText})
        p->clear();
}

void ConnectTarget()
{
    g_OzmiInfo._pROMBuf = std::make_unique<BYTE[]>(TARGET_IMAGE_SIZE);
    g_OzmiInfo._pNMIBuf = std::make_unique<BYTE[]>(TARGET_IMAGE_SIZE);
}

}  // namespace hosttest
