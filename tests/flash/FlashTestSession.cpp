#include "FlashTestSession.h"

namespace flashtest {

namespace {
CTestSession* g_pCurrent = nullptr;

HostCallbackResult RecordCallback(int nCode, void* pArg)
{
    if (g_pCurrent && nCode == HOST_CB_PROGRESS) {
        const auto* p = static_cast<const HostProgressRecord*>(pArg);
        g_pCurrent->m_ProgressLog.push_back({p->nState, p->nPercent, p->nMin, p->nMax, p->pszText ? p->pszText : ""});
    }
    return 0;
}
}  // namespace

CTestSession::CTestSession()
    : m_Window("flash test IDE", [this](HWND, std::uint32_t, WPARAM w, LPARAM l) -> LRESULT {
          m_Messages.push_back({w, l ? reinterpret_cast<const char*>(l) : ""});
          return 0;
      })
{
    g_pCurrent = this;
    m_Link.ppfnCallback = &m_pfnCallback;
    m_Link.phParentWnd = &m_hParent;
    m_Link.pnHostMsg = &m_nMsg;
    m_Link.pbFlashOutput = &m_bFlashOutput;
    m_Link.pOptions = &m_Options;
    m_Chip.AttachSession(this);
}

CTestSession::~CTestSession()
{
    if (g_pCurrent == this)
        g_pCurrent = nullptr;
}

void CTestSession::ConnectIde()
{
    m_pfnCallback = RecordCallback;
    m_hParent = m_Window.Handle();
    m_nMsg = platform::win::RegisterWindowMessage("flash test message");
}

std::string CTestSession::OutputText() const
{
    std::string s;
    for (const HostMessage& m : m_Messages)
        if (m.wParam == HOST_MSG_TEXT || m.wParam == HOST_MSG_FLASHTEXT)
            s += m.strText;
    return s;
}

}  // namespace flashtest
